#include "base/url_origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix {
namespace {

Url must_parse(const char* text)
{
    auto url = parse_url(text);
    EXPECT_TRUE(url) << text;
    return url.value_or(Url{});
}

TEST(SameOrigin, SchemeHostAndPortWithDefaults)
{
    const Url page = must_parse("https://app.example.com/inbox");
    struct Case {
        const char* text;
        bool same;
    };
    const Case cases[] = {
        {"https://app.example.com/other?x#y", true},
        {"HTTPS://APP.EXAMPLE.COM:443", true},
        {"blob:https://app.example.com/0b7c-4f", true},
        {"http://app.example.com/", false},
        {"https://app.example.com:8443/", false},
        {"https://example.com/", false},
        {"https://user@app.example.com.evil.test/", false},
        {"blob:http://app.example.com/0b7c-4f", false},
        {"data:text/html,hello", false},
        {"about:blank", false},
        {"app.example.com", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_origin(c.text, page), c.same) << c.text;
}

TEST(SameOrigin, OnlyForHttpAddresses)
{
    EXPECT_FALSE(same_origin("ftp://example.com/", must_parse("ftp://example.com/")));
    EXPECT_FALSE(same_origin("data:,x", must_parse("data:,x")));
    EXPECT_TRUE(same_origin("http://[::1]:80/a", must_parse("http://[0::1]/b")));
}

TEST(TupleOrigin, OpaqueForSchemesWithoutOne)
{
    EXPECT_FALSE(tuple_origin(must_parse("file:///etc/hosts")));
    EXPECT_FALSE(tuple_origin(must_parse("mailto:a@example.com")));
    EXPECT_FALSE(tuple_origin(must_parse("blob:file:///x")));
    auto ws = tuple_origin(must_parse("wss://example.com/socket"));
    ASSERT_TRUE(ws);
    EXPECT_EQ(ws->port, 443);
}

TEST(MatchesLinkHosts, ExactHostsAndStarPatterns)
{
    const std::vector<std::string> hosts = {"mail.example.com", "*.example.org"};
    struct Case {
        const char* address;
        bool matches;
    };
    const Case cases[] = {
        {"https://mail.example.com/u/0", true},
        {"https://MAIL.example.com", true},
        {"https://a.example.org/", true},
        {"https://a.b.example.org/", true},
        {"https://example.org/", false},
        {"https://xexample.org/", false},
        {"https://.example.org/", false},
        {"https://example.com/", false},
        {"http://mail.example.com/", false},
        {"https://mail.example.com:8443/", false},
        {"https://mail.example.com:443/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches_link_hosts(hosts, must_parse(c.address)), c.matches) << c.address;
    EXPECT_FALSE(matches_link_hosts({}, must_parse("https://mail.example.com/")));
}

} // namespace
} // namespace ombrix
