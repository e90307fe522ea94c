#include "platform/gtk/call_reader.h"
#include "platform/gtk/host_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace ombrix::platform::gtk {

void PrintTo(const CallParts& parts, std::ostream* out)
{
    *out << testing::PrintToString(parts.name) << ", " << testing::PrintToString(parts.args);
}

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

std::optional<CallParts> read_script(JSCContext* context, std::string_view script)
{
    JSCValue* value = jsc_context_evaluate(context, std::string(script).c_str(), -1);
    EXPECT_NE(value, nullptr) << script;
    EXPECT_EQ(jsc_context_get_exception(context), nullptr) << script;
    auto parts = read_call(value);
    if (value)
        g_object_unref(value);
    return parts;
}

// What a page can post, as the engine hands it over.
TEST(CallReader, ReadsTheNameUpToTheFirstNulAndTheArgsAfterIt)
{
    using P = CallParts;
    const std::pair<std::string_view, std::optional<CallParts>> cases[] = {
        {"'get_state\\u0000{}'", P{"get_state", "{}"}},
        {"'set_settings\\u0000' + JSON.stringify({ theme: 'dark', n: [1, 2], q: '\"\\\\', z: '\\u0000' })",
         P{"set_settings", R"({"theme":"dark","n":[1,2],"q":"\"\\","z":"\u0000"})"}},
        {"'caf\\u00e9\\u0000{\"a\":\"\\u2019\\ud83d\\ude00\"}'", P{"caf\xc3\xa9", "{\"a\":\"\xe2\x80\x99\xf0\x9f\x98\x80\"}"}},
        {"'\\u0000'", P{"", ""}},
        {"'get_state\\u0000[]'", P{"get_state", "[]"}}, // the shape of the args is the handler's to judge
        {"'x\\u0000' + '{}'.repeat(50000)", P{"x", [] {
             std::string s;
             for (int i = 0; i < 50000; ++i)
                 s += "{}";
             return s;
         }()}},
        // A NUL in the name leaves the rest of it at the front of the args, which then are no object.
        {"'get_state\\u0000x\\u0000{}'", P{"get_state", "x\0{}"s}},
        // No NUL: a name alone is no call.
        {"'get_state'", std::nullopt},
        {"''", std::nullopt},
        // Not a string.
        {"['get_state', '{}']", std::nullopt},
        {"new String('get_state\\u0000{}')", std::nullopt},
        {"({ toString() { return 'get_state\\u0000{}'; } })", std::nullopt},
        {"1", std::nullopt},
        {"null", std::nullopt},
        {"undefined", std::nullopt},
    };
    auto* context = jsc_context_new();
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(read_script(context, script), expected) << script;
    g_object_unref(context);
}

// Lone halves of a surrogate pair have no UTF-8, and the engine's text of them ends before the first one: what
// is read is at most the call up to there (the host object's JSON text escapes them, so only a hand-made post
// holds one), never more.
TEST(CallReader, ATextWithALoneSurrogateReadsAtMostUpToIt)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"'\\ud800get_state\\u0000{}'", ""sv},
        {"'get_\\ud800state\\u0000{}'", "get_"sv},
        {"'a\\u0000{\\udc00}'", "a\0{"sv},
        {"'get_state\\u0000{\"a\":\"\\ud83d\"}'", "get_state\0{\"a\":\""sv},
    };
    auto* context = jsc_context_new();
    for (const auto& [script, before] : cases) {
        auto parts = read_script(context, script);
        if (parts) {
            EXPECT_TRUE(before.starts_with(parts->name + '\0' + parts->args)) << script;
        }
    }
    g_object_unref(context);
}

// The host object's own posts, caught where the channel would take them, read to the name and the JSON text
// of the args it was given.
TEST(CallReader, ReadsWhatTheHostObjectPosts)
{
    auto* context = jsc_context_new();
    const char* channel = R"js(
      globalThis.posted = [];
      globalThis.window = globalThis;
      window.webkit = { messageHandlers: { ombrix: { postMessage(v) { posted.push(v); return new Promise(() => {}); } } } };
    )js";
    g_object_unref(jsc_context_evaluate(context, channel, -1));
    const std::string host(host_object_script());
    g_object_unref(jsc_context_evaluate(context, host.c_str(), -1));
    ASSERT_EQ(jsc_context_get_exception(context), nullptr);
    g_object_unref(jsc_context_evaluate(
        context, "__OMBRIX_HOST__.invoke('get_state'); __OMBRIX_HOST__.invoke('set_note', { text: 'a\\u0000b' });", -1));
    ASSERT_EQ(jsc_context_get_exception(context), nullptr);
    EXPECT_EQ(read_script(context, "posted[0]"), (CallParts{"get_state", "{}"}));
    EXPECT_EQ(read_script(context, "posted[1]"), (CallParts{"set_note", R"({"text":"a\u0000b"})"}));
    g_object_unref(context);
}

} // namespace
} // namespace ombrix::platform::gtk
