#include "platform/gtk/desktop_webview.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ombrix::platform::gtk {
namespace {

TEST(CallText, TheOriginOfAnAddressIsWrittenAsABrowserWritesIt)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"ombrix://localhost/index.html", "ombrix://localhost"},
        {"https://Mail.Example.com/inbox?x=1#top", "https://mail.example.com"},
        {"https://example.com:443/", "https://example.com"}, // the default port is left out
        {"http://example.com:80/", "http://example.com"},
        {"http://127.0.0.1:8080/app", "http://127.0.0.1:8080"},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"HTTPS://EXAMPLE.COM", "https://example.com"},
        {"about:blank", "null"},
        {"data:text/html,hi", "null"},
        {"file:///home/ana/page.html", "null"},
        {"", "null"},
        {"not an address", "null"},
    };
    for (const auto& [url, origin] : cases)
        EXPECT_EQ(origin_of(url), origin) << url;
}

TEST(CallText, OnlyATextShapedAsAnObjectIsAnArgumentText)
{
    EXPECT_TRUE(has_object_shape("{}"));
    EXPECT_TRUE(has_object_shape(R"( {"id": "a", "n": [1, 2]} )"));
    EXPECT_TRUE(has_object_shape("\r\n\t{\"a\":{}}\n"));
    for (std::string_view text : {"", "[]", "null", "5", "\"{}\"", "{", "}", " [{}]", "{}x", "\f{}", "{}\f", " { "})
        EXPECT_FALSE(has_object_shape(text)) << text;
    // Only the ends are looked at: what lies between is for the command that reads it, off the main thread.
    for (std::string_view text : {"{} {}", "{\"a\":}"})
        EXPECT_TRUE(has_object_shape(text)) << text;
}

TEST(CallText, TheReplyCarriesTheAnswerOrTheErrorTextAsTheHostObjectUnpacksIt)
{
    EXPECT_EQ(reply_text(std::string(R"({"a":[1,2]})")), R"({"ok":{"a":[1,2]}})");
    EXPECT_EQ(reply_text(std::string("null")), R"({"ok":null})");
    auto error = nlohmann::json::parse(reply_text(std::unexpected(std::string("Bad \"quote\"\n and \xe2\x80\x99"))));
    EXPECT_EQ(error["error"], "Bad \"quote\"\n and \xe2\x80\x99");
    // An error text that is not UTF-8 still arrives as a text, with the broken byte replaced.
    auto broken = nlohmann::json::parse(reply_text(std::unexpected(std::string("caf\xff"))));
    EXPECT_EQ(broken["error"], "caf\xef\xbf\xbd");
}

} // namespace
} // namespace ombrix::platform::gtk
