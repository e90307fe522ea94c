#include "platform/gtk/call_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace ombrix::platform::gtk {

void PrintTo(const CallParts& parts, std::ostream* out)
{
    *out << testing::PrintToString(parts.name) << ", " << testing::PrintToString(parts.args);
}

namespace {

struct ReadCase {
    std::string_view script; // makes the posted value
    std::optional<CallParts> expected;
    // What the engine makes of the text (a lone half of a surrogate pair) is its own: only the two readings
    // must agree.
    bool engine_decides = false;
};

// What a page can post, as the engine hands it over: the reader must give for each exactly what reading it
// item by item gives, whichever way it goes.
TEST(CallReader, EveryValueReadsAsReadingItItemByItemReadsIt)
{
    using P = CallParts;
    const ReadCase cases[] = {
        {"['get_state', '{}']", P{"get_state", "{}"}},
        {"['set_settings', JSON.stringify({ theme: 'dark', n: [1, 2], q: '\"\\\\' })]",
         P{"set_settings", R"({"theme":"dark","n":[1,2],"q":"\"\\"})"}},
        {"['caf\\u00e9', '{\"a\":\"\\u2019\\ud83d\\ude00\"}']", P{"caf\xc3\xa9", "{\"a\":\"\xe2\x80\x99\xf0\x9f\x98\x80\"}"}},
        {"['', '']", P{"", ""}},
        {"['get_state', '[]']", P{"get_state", "[]"}}, // the shape of the args is the handler's to judge
        {"['x', '{}'.repeat(50000)]", P{"x", [] {
             std::string s;
             for (int i = 0; i < 50000; ++i)
                 s += "{}";
             return s;
         }()}},
        // A NUL ends a text early, as it always has.
        {"['get_state\\u0000x', '{}']", P{"get_state", "{}"}},
        {"['a', '{}\\u0000{}']", P{"a", "{}"}},
        // Lone halves of a surrogate pair.
        {"['\\ud800', '{}']", std::nullopt, true},
        {"['a', '{\\udc00}']", std::nullopt, true},
        // Not a pair of strings.
        {"'get_state'", std::nullopt},
        {"['get_state']", std::nullopt},
        {"['get_state', '{}', 'more']", std::nullopt},
        {"(() => { const a = ['get_state', '{}']; a.length = 5; return a; })()", std::nullopt},
        {"[new String('get_state'), '{}']", std::nullopt},
        {"[new Date(0), '{}']", std::nullopt},
        {"['get_state', { toString() { return '{}'; } }]", std::nullopt},
        {"[1, '{}']", std::nullopt},
        {"[, '{}']", std::nullopt},
        {"({ 0: 'get_state', 1: '{}', length: 2 })", std::nullopt},
        {"null", std::nullopt},
        {"undefined", std::nullopt},
    };
    auto* context = jsc_context_new();
    CallReader reader;
    for (int pass = 0; pass < 2; ++pass) { // the second pass with the reader's function already made
        for (const auto& c : cases) {
            JSCValue* value = jsc_context_evaluate(context, std::string(c.script).c_str(), -1);
            ASSERT_NE(value, nullptr) << c.script;
            ASSERT_EQ(jsc_context_get_exception(context), nullptr) << c.script;
            auto by_items = read_call_by_items(value);
            if (!c.engine_decides) {
                EXPECT_EQ(by_items, c.expected) << c.script;
            }
            EXPECT_EQ(reader.read(value), by_items) << c.script;
            g_object_unref(value);
        }
    }
    g_object_unref(context);
}

// A value of another context (a new one after the engine's was let go of) is read with a function of its own.
TEST(CallReader, AValueOfAnotherContextIsReadInItsOwn)
{
    CallReader reader;
    for (int i = 0; i < 3; ++i) {
        auto* context = jsc_context_new();
        JSCValue* value = jsc_context_evaluate(context, "['get_state', '{}']", -1);
        EXPECT_EQ(reader.read(value), (CallParts{"get_state", "{}"}));
        g_object_unref(value);
        g_object_unref(context);
    }
}

} // namespace
} // namespace ombrix::platform::gtk
