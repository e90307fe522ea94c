/*
 * Compares the written XML as whole strings, so element order, attribute order and escaping are
 * fixed together. The URI encoder is also tested alone.
 */
#include "bridge/toast_document.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Sets each optional part at once. The quotes in the body stay plain because they sit in a text
// node, and the "#", "%" and spaces of the icon path must come out percent-encoded.
TEST(ToastDocument, APageToastWithIconCopyButtonHeaderAndSilence)
{
    ToastDescription toast{
        .title = "<b>Tom & Jerry</b>",
        .body = "Your code is 123456 \"now\"",
        .actions = {{"copy-code", "Copy code"}},
        .icon_path = "/home/u/.cache/app #1/100% sure/notify-icons/mail.png",
        .header = ToastDescription::Header{"mail", "Mail & more"},
        .silent = true,
    };
    EXPECT_EQ(xml_text(toast_xml(toast)),
              R"(<toast duration="short">)"
              R"(<header id="mail" title="Mail &amp; more" arguments="svc=mail"/>)"
              R"(<visual><binding template="ToastGeneric">)"
              R"(<image placement="appLogoOverride" src="file:///home/u/.cache/app%20%231/100%25%20sure/notify-icons/mail.png"/>)"
              R"(<text>&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;</text>)"
              R"(<text>Your code is 123456 "now"</text>)"
              R"(</binding></visual>)"
              R"(<actions><action content="Copy code" arguments="copy-code" activationType="foreground"/></actions>)"
              R"(<audio silent="true"/>)"
              R"(</toast>)");
}

// With no optional part set, the visual is the single child, and the empty body still yields a
// text element.
TEST(ToastDocument, APlainToastHasOnlyItsVisual)
{
    auto root = toast_xml({.title = "Ombrix", .body = ""});
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].name, "visual");
    EXPECT_EQ(xml_text(root), R"(<toast duration="short"><visual><binding template="ToastGeneric">)"
                              R"(<text>Ombrix</text><text></text></binding></visual></toast>)");
}

TEST(ToastDocument, FileUrisEncodeEverythingButThePathsOwnCharacters)
{
    EXPECT_EQ(file_uri("/a/b-c_d.e~f.png"), "file:///a/b-c_d.e~f.png");
    // The accented letter takes two bytes in UTF-8, so it becomes two escapes, "%C3%A9".
    EXPECT_EQ(file_uri("/x y/#?%&/é.png"), "file:///x%20y/%23%3F%25%26/%C3%A9.png");
}

} // namespace
} // namespace ombrix
