#include "base/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix {
namespace {

struct Case {
    std::string input;
    std::optional<std::string> href; // none: the text is not an absolute URL
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << '"' << c.input << '"'; }

class UrlHref : public testing::TestWithParam<Case> {};

TEST_P(UrlHref, SerialisesAsTheStandardSays)
{
    const auto& c = GetParam();
    auto url = parse_url(c.input);
    if (!c.href) {
        EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
        return;
    }
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->href(), *c.href);
    // The normalised form is a fixed point of the parser.
    auto again = parse_url(url->href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->href(), *c.href);
}

const std::nullopt_t FAILS = std::nullopt;

INSTANTIATE_TEST_SUITE_P(SchemesAndShapes, UrlHref, testing::Values(
    Case{"http://Example.COM", "http://example.com/"},
    Case{"HTTPS://example.com/a", "https://example.com/a"},
    Case{"  http://example.com/  ", "http://example.com/"},
    Case{"ht\ttp://exa\nmple.com/a\rb", "http://example.com/ab"},
    Case{"http:example.com", "http://example.com/"},
    Case{"http:/example.com", "http://example.com/"},
    Case{"http:///example.com", "http://example.com/"},
    Case{"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
    Case{"ftp://example.com:21/", "ftp://example.com/"},
    Case{"foo://Example.COM/x", "foo://Example.COM/x"},
    Case{"foo://example.com/?'", "foo://example.com/?'"},
    Case{"javascript:alert(1)", "javascript:alert(1)"},
    Case{"mailto:a@b.c", "mailto:a@b.c"},
    Case{"data:text/html,<b>x</b>", "data:text/html,<b>x</b>"},
    Case{"web+x:/.//p", "web+x:/.//p"},
    Case{"file:///C|/x", "file:///C:/x"},
    Case{"file://localhost/etc/x", "file:///etc/x"},
    Case{"example.com", FAILS},
    Case{"1http://example.com", FAILS},
    Case{"", FAILS},
    Case{"http", FAILS},
    Case{"http://", FAILS},
    Case{"http:///", FAILS},
    Case{"://example.com", FAILS}));

INSTANTIATE_TEST_SUITE_P(PathQueryFragment, UrlHref, testing::Values(
    Case{"http://example.com/a/../b/./c", "http://example.com/b/c"},
    Case{"http://example.com/a/%2e%2E/b", "http://example.com/b"},
    Case{"http://example.com/a/..", "http://example.com/"},
    Case{"http://example.com/../..", "http://example.com/"},
    Case{"http://example.com/a b?c d#e f", "http://example.com/a%20b?c%20d#e%20f"},
    Case{"http://example.com/\"<>`{}^|", "http://example.com/%22%3C%3E%60%7B%7D%5E|"},
    Case{"http://example.com/?'\"<>`", "http://example.com/?%27%22%3C%3E`"},
    Case{"http://example.com/#\"<>`'", "http://example.com/#%22%3C%3E%60'"},
    Case{"http://example.com/\xC3\xBC?\xC3\xBC#\xC3\xBC", "http://example.com/%C3%BC?%C3%BC#%C3%BC"},
    Case{"http://example.com/%zz%41", "http://example.com/%zz%41"},
    Case{"http://example.com?q", "http://example.com/?q"},
    Case{"http://example.com#", "http://example.com/#"}));

INSTANTIATE_TEST_SUITE_P(Ports, UrlHref, testing::Values(
    Case{"http://example.com:80", "http://example.com/"},
    Case{"https://example.com:443/", "https://example.com/"},
    Case{"https://example.com:0443/", "https://example.com/"},
    Case{"http://example.com:443/", "http://example.com:443/"},
    Case{"http://example.com:8080/", "http://example.com:8080/"},
    Case{"http://example.com:/", "http://example.com/"},
    Case{"http://example.com:0/", "http://example.com:0/"},
    Case{"http://example.com:65535/", "http://example.com:65535/"},
    Case{"http://example.com:65536/", FAILS},
    Case{"http://example.com:99999999999999999999999/", FAILS},
    Case{"http://example.com:8a/", FAILS},
    Case{"http://example.com:-1/", FAILS},
    Case{"http://example.com: 80/", FAILS},
    Case{"http://:80/", FAILS}));

INSTANTIATE_TEST_SUITE_P(Userinfo, UrlHref, testing::Values(
    Case{"http://user:pass@example.com/", "http://user:pass@example.com/"},
    Case{"http://a@b@c", "http://a%40b@c/"},
    Case{"http://user:pa:ss@example.com/", "http://user:pa%3Ass@example.com/"},
    Case{"http://u ser@example.com/", "http://u%20ser@example.com/"},
    Case{"http://:pass@example.com/", "http://:pass@example.com/"},
    Case{"http://:@example.com/", "http://example.com/"},
    Case{"http://@example.com/", "http://example.com/"},
    Case{"http://user@/", FAILS},
    Case{"http://user@:80/", FAILS},
    // A backslash ends the authority of an http address, so what follows it is a path, not a host.
    Case{"http://example.com\\@evil.com/", "http://example.com/@evil.com/"},
    Case{"https://example.com%2F@evil.com", "https://example.com%2F@evil.com/"}));

const std::string LABEL_64(64, 'a');
// 64 "ü" in UTF-8: a label whose punycode is 70 bytes long.
const std::string UMLAUTS_64 = [] {
    std::string text;
    for (int i = 0; i < 64; ++i)
        text += "\u00FC";
    return text;
}();

// Domains as browsers read them: a name in ASCII alone is lowercased and nothing more; any other goes
// through one mapping (UTS #46, non-transitional) with none of the DNS rules on hyphens and lengths; then
// the forbidden code points and the number check on what either gives.
INSTANTIATE_TEST_SUITE_P(Hosts, UrlHref, testing::Values(
    // Symbols and punctuation that IDNA2008 alone refuses.
    Case{"https://\u2615.example/", "https://xn--53h.example/"}, // hot beverage
    Case{"https://xn--53h.example/", "https://xn--53h.example/"},
    Case{"https://XN--53H.EXAMPLE/", "https://xn--53h.example/"},
    Case{"https://%E2%98%95.example/", "https://xn--53h.example/"},
    Case{"http://\u2665.net/", "http://xn--g6h.net/"},
    Case{"http://\u00A1/", "http://xn--7a/"},
    Case{"http://\u2167.com/", "http://viii.com/"}, // roman numeral eight
    // Hyphens and lengths.
    Case{"http://ab--c.example/", "http://ab--c.example/"},
    Case{"http://\u00FCb--c.example/", "http://xn--b--c-zra.example/"},
    Case{"http://-a.example/", "http://-a.example/"},
    Case{"http://-\u2615.com/", "http://xn----2yp.com/"},
    Case{"http://\u2615-.com/", "http://xn----1yp.com/"},
    Case{"http://" + LABEL_64 + ".com/", "http://" + LABEL_64 + ".com/"},
    Case{"http://" + UMLAUTS_64 + ".com/", "http://xn--td" + std::string(64, 'a') + ".com/"},
    // Sharp s is kept, in either case.
    Case{"http://fa\u00DF.de/", "http://xn--fa-hia.de/"},
    Case{"http://\u00DF.com/", "http://xn--zca.com/"},
    Case{"http://\u1E9E.com/", "http://xn--zca.com/"},
    Case{"http://xn--zca.com/", "http://xn--zca.com/"},
    // Mapping: case, width, ignored code points and the dots of other scripts.
    Case{"http://a_b.example/", "http://a_b.example/"},
    Case{"http://%41.com/", "http://a.com/"},
    Case{"http://a%2Eb/", "http://a.b/"},
    Case{"http://m\u00FCnchen.de/", "http://xn--mnchen-3ya.de/"},
    Case{"http://M\u00DCNCHEN.DE/", "http://xn--mnchen-3ya.de/"},
    Case{"http://%C3%BC.de/", "http://xn--tda.de/"},
    Case{"http://XN--MNCHEN-3YA.de/", "http://xn--mnchen-3ya.de/"},
    Case{"http://a_b.\u00FC.com/", "http://a_b.xn--tda.com/"},
    Case{"http://ab\u00ADc.com/", "http://abc.com/"}, // soft hyphen
    Case{"http://m\u00FCnchen\u3002de/", "http://xn--mnchen-3ya.de/"},
    Case{"http://a\u3002b\uFF0Ec\uFF61d/", "http://a.b.c.d/"},
    Case{"http://\uFF45\uFF58\uFF41\uFF4D\uFF50\uFF4C\uFF45.com/", "http://example.com/"},
    Case{"http://a.xn--mgba3a4f16a/", "http://a.xn--mgba3a4f16a/"},
    // A parenthesised digit maps to "(4)": parentheses are not forbidden in a host.
    Case{"http://\u2477.four/", "http://(4).four/"},
    // Forbidden code points, also when the mapping makes them.
    Case{"http://a\uFF03b/", FAILS},
    Case{"http://a\uFF1Cb/", FAILS},
    Case{"http://a\uFF0Fb.com/", FAILS},
    Case{"http://\uFF05\uFF14\uFF11.com/", FAILS},
    Case{"http://a%25b.com/", FAILS},
    // Code points no name may hold, bad punycode, joiners and right-to-left rules.
    Case{"http://a\u0378.com/", FAILS}, // unassigned
    Case{"http://\uE000.com/", FAILS},  // private use
    Case{"http://\u0301a.com/", FAILS}, // a combining mark first
    // ...which an ASCII name is spared, even where its punycode would decode to one of them.
    Case{"http://xn--/", "http://xn--/"},
    Case{"http://xn--a/", "http://xn--a/"},                   // U+0080
    Case{"http://XN--A.COM/", "http://xn--a.com/"},
    Case{"http://xn--a-.com/", "http://xn--a-.com/"},
    Case{"http://xn--ab--c.com/", "http://xn--ab--c.com/"},
    Case{"http://xn--ab-j1t/", "http://xn--ab-j1t/"},         // a joiner between two Latin letters
    Case{"http://xn--1ug.example/", "http://xn--1ug.example/"}, // a joiner alone
    Case{"http://xn--u-ccb.com/", "http://xn--u-ccb.com/"},   // a name not in normal form
    Case{"http://xn--%41.com/", "http://xn--a.com/"},         // ASCII after percent-decoding
    // A name with any other code point is checked whole, its punycode labels too.
    Case{"http://xn--a.\u00FC/", FAILS},
    Case{"http://xn--ab-j1t.\u00FC/", FAILS},
    Case{"http://\u00FC.xn--1ug.example/", FAILS},
    Case{"http://xn--u-ccb.\u00FC.com/", FAILS},
    Case{"http://a\u200Cb.com/", FAILS},
    Case{"http://a\u200Db.com/", FAILS},
    Case{"http://\u0661.a/", FAILS},
    Case{"http://\u00AD/", FAILS}, // maps to nothing
    Case{"http://%ff.com/", FAILS},
    Case{"http://\xFF.com/", FAILS},
    // A name whose last label is a number is an IPv4 address or nothing, also when the mapping makes it.
    Case{"http://\uFF11\uFF12\uFF17.0.0.1/", "http://127.0.0.1/"},
    Case{"http://\u2460.\u2461.\u2462.\u2463/", "http://1.2.3.4/"},
    Case{"http://a.\u2460/", FAILS},
    Case{"http://foo.0x/", FAILS},
    Case{"http://foo.0x1./", FAILS},
    Case{"http://a.09./", FAILS},
    Case{"http://foo.0xg/", "http://foo.0xg/"},
    Case{"http://foo.1e/", "http://foo.1e/"},
    Case{"http://1.2.3.4.a/", "http://1.2.3.4.a/"},
    // Empty labels stay as written.
    Case{"http://a..b/", "http://a..b/"},
    Case{"http://example.com./", "http://example.com./"},
    Case{"http://./", "http://./"},
    Case{"http://.\u2615.example/", "http://.xn--53h.example/"},
    Case{"http://\u2615..example/", "http://xn--53h..example/"},
    Case{"http://\u2615.example./", "http://xn--53h.example./"}));

INSTANTIATE_TEST_SUITE_P(HostileHosts, UrlHref, testing::Values(
    Case{"http://exa mple.com/", FAILS},
    Case{"http://exa%20mple.com/", FAILS},
    Case{"http://exa\x01mple.com/", FAILS},
    Case{"http://exa%00mple.com/", FAILS},
    Case{"http://\xC3\xBC%00evil.com/", FAILS},
    Case{"http://xn--tda%00evil.com/", FAILS},
    Case{"http://ex%ample.com/", FAILS},
    Case{"http://a<b/", FAILS},
    Case{"http://a^b/", FAILS},
    Case{"http://a|b/", FAILS},
    Case{"http://a%7Cb/", FAILS},
    Case{"foo://a b/", FAILS},
    Case{"http://example.com/\x01\x7F", "http://example.com/%01%7F"},
    Case{"http://evil.com\\.example.com", "http://evil.com/.example.com"}));

INSTANTIATE_TEST_SUITE_P(Ipv4, UrlHref, testing::Values(
    Case{"http://192.168.0.1/", "http://192.168.0.1/"},
    Case{"http://0x7f.1/", "http://127.0.0.1/"},
    Case{"http://0177.0.0.1/", "http://127.0.0.1/"},
    Case{"http://2130706433/", "http://127.0.0.1/"},
    Case{"http://127.1/", "http://127.0.0.1/"},
    Case{"http://1.2.3.4./", "http://1.2.3.4/"},
    Case{"http://0x/", "http://0.0.0.0/"},
    Case{"http://4294967295/", "http://255.255.255.255/"},
    Case{"http://1.2.3.foo/", "http://1.2.3.foo/"},
    Case{"http://4294967296/", FAILS},
    Case{"http://0x100000000/", FAILS},
    Case{"http://192.168.0.257/", FAILS},
    Case{"http://256.0.0.1/", FAILS},
    Case{"http://1.2.3.4.5/", FAILS},
    Case{"http://1.2.3.09/", FAILS},
    Case{"http://foo.09/", FAILS},
    Case{"http://1..2/", FAILS},
    Case{"http://99999999999999999999999/", FAILS}));

INSTANTIATE_TEST_SUITE_P(Ipv6, UrlHref, testing::Values(
    Case{"http://[::1]/", "http://[::1]/"},
    Case{"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
    Case{"http://[0::0]/", "http://[::]/"},
    Case{"http://[1:0::]/", "http://[1::]/"},
    Case{"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
    Case{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
    Case{"http://[1:2:3:4:5:6:7:0]/", "http://[1:2:3:4:5:6:7:0]/"},
    Case{"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
    Case{"http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:102:304]/"},
    Case{"http://[::1]:8080/", "http://[::1]:8080/"},
    Case{"http://[::1]:80/", "http://[::1]/"},
    Case{"http://[1::2::3]/", FAILS},
    Case{"http://[1:2:3:4:5:6:7:8:9]/", FAILS},
    Case{"http://[1:2:3:4:5:6:7]/", FAILS},
    Case{"http://[::1/", FAILS},
    Case{"http://[g::1]/", FAILS},
    Case{"http://[::127.0.0.01]/", FAILS},
    Case{"http://[::1.2.3]/", FAILS},
    Case{"http://[1:2:3:4:5:6:7:1.2.3.4]/", FAILS},
    Case{"http://[:1]/", FAILS},
    Case{"http://[1:]/", FAILS},
    Case{"http://[]/", FAILS}));

TEST(Url, ComponentsOfAParsedAddress)
{
    auto url = parse_url("HTTPS://User:Pw@Sub.Example.com:8443/a/b?x=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "User");
    EXPECT_EQ(url->password, "Pw");
    ASSERT_TRUE(url->host);
    EXPECT_EQ(url->host->kind, HostKind::domain);
    EXPECT_EQ(url->host_text(), "sub.example.com");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_EQ(url->query, "x=1");
    EXPECT_EQ(url->fragment, "top");

    auto bare = parse_url("https://example.com");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->port);
    EXPECT_EQ(bare->port_or_default(), 443);
    EXPECT_EQ(bare->path(), "/");
    EXPECT_FALSE(bare->query);

    auto ip = parse_url("http://[::1]/");
    ASSERT_TRUE(ip && ip->host);
    EXPECT_EQ(ip->host->kind, HostKind::ipv6);

    auto opaque = parse_url("mailto:someone@example.com");
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->has_host());
    EXPECT_EQ(opaque->opaque_path, "someone@example.com");
}

} // namespace
} // namespace ombrix
