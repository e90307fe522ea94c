#include "platform/gtk/desktop_webview.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::platform::gtk {
namespace {

// The reply is made by js_string; the page must get the very string jsc_value_new_string would have given it,
// character for character.
TEST(CallText, AReplyReachesThePageAsTheSameStringAsAPlainJavaScriptString)
{
    const std::string cases[] = {
        R"({"ok":{"services":[],"settings":{"theme":"system"}}})",
        "{\"ok\":\"caf\xc3\xa9 \xe2\x80\x99 \xf0\x9f\x98\x80\"}", // two, three and four bytes a character
        "\xef\xbb\xbf{}",                                      // a byte-order mark stays a character
        "",
        std::string("{\"ok\":1}\0{\"ok\":2}", 17), // the text ends at its first NUL
        "caf\xff",                               // not UTF-8
        "ab\xc3",                                // cut inside a character
        "\xed\xa0\x80",                          // a lone surrogate written as UTF-8
        std::string(100000, 'x') + "\xc3\xa9",   // longer than any buffer on the stack
    };
    auto* context = jsc_context_new();
    for (const std::string& text : cases) {
        JSCValue* plain = jsc_value_new_string(context, text.c_str());
        JSCValue* ours = js_string(context, text);
        ASSERT_TRUE(jsc_value_is_string(ours));
        jsc_context_set_value(context, "plain", plain);
        jsc_context_set_value(context, "ours", ours);
        JSCValue* same = jsc_context_evaluate(context, "plain === ours && plain.length === ours.length", -1);
        EXPECT_TRUE(jsc_value_to_boolean(same)) << text.substr(0, 40);
        g_object_unref(same);
        g_object_unref(ours);
        g_object_unref(plain);
    }
    g_object_unref(context);
}

} // namespace
} // namespace ombrix::platform::gtk
