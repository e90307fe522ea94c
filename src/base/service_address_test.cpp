#include "base/service_address.h"
#include "base/service_id.h"
#include "base/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix {
namespace {

TEST(CheckServiceUrl, NormalisesOrRefusesWithOneSentence)
{
    struct Case {
        std::string text;
        std::string expected; // the normalised address, or the refusing sentence
    };
    const Case cases[] = {
        {"https://mail.example.com", "https://mail.example.com/"},
        {"  HTTPS://Mail.Example.com:443/u/0?x \n", "https://mail.example.com/u/0?x"},
        {"\xC2\xA0http://intranet.example:8080\xE2\x80\x83", "http://intranet.example:8080/"},
        {"http://m\xC3\xBCnchen.de", "http://xn--mnchen-3ya.de/"},
        {"http://[::1]:3000", "http://[::1]:3000/"},
        {"mail.example.com", std::string(URL_NOT_FULL)},
        {"", std::string(URL_NOT_FULL)},
        {"http://", std::string(URL_NOT_FULL)},
        {"https://exa mple.com", std::string(URL_NOT_FULL)},
        {"https://example.com:99999", std::string(URL_NOT_FULL)},
        {"ftp://files.example.com", std::string(URL_NOT_HTTP)},
        {"javascript:alert(1)", std::string(URL_NOT_HTTP)},
        {"file:///etc/passwd", std::string(URL_NOT_HTTP)},
        {"HTTPX://example.com", std::string(URL_NOT_HTTP)},
        // "localhost" reads as a scheme here, so the message is the scheme one.
        {"localhost:8080", std::string(URL_NOT_HTTP)},
    };
    for (const auto& c : cases) {
        auto result = check_service_url(c.text);
        EXPECT_EQ(result ? *result : result.error(), c.expected) << c.text;
    }
}

// Plain addresses are answered without the URL parser; every address built from these pieces, plain ones
// and ones just beside the plain form, gets the parser's answer: its serialisation, or the refusal.
TEST(CheckServiceUrl, EveryAddressGetsTheParsersAnswer)
{
    const std::string schemes[] = {"https://", "http://", "HTTPS://", "ftp://", "https:/", "https:", " https://"};
    const std::string hosts[] = {
        "mail.example.com", "a", "a-b.c-", "-a.example", "xn--mnchen-3ya.de", "Mail.example.com", "app1.2b",
        "a.123", "1.2.3.4", "0x7f.1", "a.0x1f", "a.b.", ".a.b", "a..b", "ex_ample.com", "a.example:443",
        "a.example:8080", "a.example:", "u@a.example", "u:p@a.example", "[::1]", "", "a%2eb", "a\\b",
        "m\xC3\xBCnchen.de", "a.example\t", "a b"};
    const std::string rests[] = {
        "", "/", "/inbox", "/u/0/", "//x", "/a/./b", "/a/../b", "/.", "/..", "/.well-known", "/a.b/c.", "/%2e/x",
        "/%41", "/a b", "/a\"b", "/a'b", "/{x}", "/a`b", "/a^b", "/a|b", "/a\\b", "/\xC3\xBC", "/a\nb",
        "?q=1", "?q='x'", "?q=a/./b", "#f", "#f`", "#a#b", "?q=a#f?g", "/a?b#c", "/a#b/../c", "/@:!$&()*+,;=~",
        "/x\x7F", " ", "\x01"};
    int plain = 0;
    for (const auto& scheme : schemes) {
        for (const auto& host : hosts) {
            for (const auto& rest : rests) {
                const std::string text = scheme + host + rest;
                const auto parsed = parsed_service_url(text);
                const std::string expected = parsed ? *parsed : parsed.error();
                const auto result = check_service_url(text);
                EXPECT_EQ(result ? *result : result.error(), expected) << text;
                plain += result && *result == text;
            }
        }
    }
    // Some of them are plain, so that both ways are compared.
    EXPECT_GT(plain, 100);
}

TEST(CheckServiceUrl, LengthLimitBeforeAndAfterNormalising)
{
    const std::string head = "https://a.example/";
    const std::string fits = head + std::string(MAX_SERVICE_URL_BYTES - head.size(), 'a');
    EXPECT_EQ(check_service_url(fits).value_or(""), fits);
    EXPECT_EQ(check_service_url(fits + "a").error(), URL_TOO_LONG);
    // Within the limit as typed, but every quotation mark becomes three bytes when encoded.
    const std::string grows = head + std::string(MAX_SERVICE_URL_BYTES - head.size(), '"');
    EXPECT_EQ(check_service_url(grows).error(), URL_TOO_LONG);
}

TEST(HostIsIpAddress, ByTheParsedHost)
{
    EXPECT_TRUE(host_is_ip_address("http://192.168.0.10:8080/"));
    EXPECT_TRUE(host_is_ip_address("http://0x7f.1/"));
    EXPECT_TRUE(host_is_ip_address("https://[fe80::1]/"));
    EXPECT_FALSE(host_is_ip_address("https://1.2.3.example/"));
    EXPECT_FALSE(host_is_ip_address("https://example.com/"));
    EXPECT_FALSE(host_is_ip_address("not an address"));
}

TEST(NormaliseOpenHost, DomainsOfTwoLabelsOrMore)
{
    struct Case {
        std::string entry;
        std::optional<std::string> host;
    };
    const std::string long_label(249, 'a');
    const Case cases[] = {
        {"docs.example.com", "docs.example.com"},
        {"  Mail.Example.COM.. ", "mail.example.com"},
        {"m\xC3\xBCnchen.de", "xn--mnchen-3ya.de"},
        {"\xC3\x89XAMPLE.com", "xn--xample-9ua.com"},
        {"xn--mnchen-3ya.de", "xn--mnchen-3ya.de"},
        {long_label + ".com", long_label + ".com"},
        {long_label + "a.com", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"example", std::nullopt},
        {".example.com", std::nullopt},
        {"a..example.com", std::nullopt},
        {"example.com:8080", std::nullopt},
        {"example.com/path", std::nullopt},
        {"https://example.com", std::nullopt},
        {"*.example.com", std::nullopt},
        {"a_b.example.com", std::nullopt},
        {"exa mple.com", std::nullopt},
        {"example\xE3\x80\x82" "com", std::nullopt},
        {"XN--A.com", "xn--a.com"}, // browsers reach an ASCII name as written, bad punycode and all
        {"xn--a.\u00FCber.com", std::nullopt},
        {"192.168.0.1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalise_open_host(c.entry, false), c.host) << c.entry;
}

TEST(NormaliseOpenHost, Ipv4OnlyBesideAnIpServiceAndOnlyCanonical)
{
    EXPECT_EQ(normalise_open_host("192.168.0.1", true), "192.168.0.1");
    EXPECT_EQ(normalise_open_host(" 10.0.0.2. ", true), "10.0.0.2");
    EXPECT_FALSE(normalise_open_host("0x7f.0.0.1", true));
    EXPECT_FALSE(normalise_open_host("127.1", true));
    EXPECT_FALSE(normalise_open_host("010.0.0.1", true));
    EXPECT_FALSE(normalise_open_host("256.0.0.1", true));
    EXPECT_EQ(normalise_open_host("intranet.example", true), "intranet.example");
}

// What the normaliser stores is read back through it on every load, and an entry the load would drop
// must be refused while the user can still be told.
TEST(NormaliseOpenHost, StoresOnlyFormsTheLoadKeeps)
{
    struct Case {
        std::string entry;
        std::optional<std::string> host;
    };
    // Four labels of at most 63 bytes in either form; the first grows by six bytes as punycode.
    const auto grows = [](std::size_t last) {
        return std::string(55, 'a') + "\u00FC." + std::string(63, 'a') + "." + std::string(63, 'a') + "."
            + std::string(last, 'a');
    };
    const auto grown = [](std::size_t last) {
        return "xn--" + std::string(55, 'a') + "-8yf." + std::string(63, 'a') + "." + std::string(63, 'a') + "."
            + std::string(last, 'a');
    };
    const Case cases[] = {
        {"\u2477.four", std::nullopt}, // maps to "(4).four", which the next load refuses
        {"\u2460.example", "1.example"},
        {"\u2167.example", "viii.example"},
        {grows(61), grown(61)},   // 247 bytes that become 253
        {grows(62), std::nullopt}, // 248 bytes that become 254
        {"\u1E9E.com", "xn--zca.com"},
        {"\u00DF.com", "xn--zca.com"},
        {"\u00FCb--c.example", "xn--b--c-zra.example"},
        {"-\u00FC.example", "xn----eha.example"},
    };
    for (const auto& c : cases) {
        const auto host = normalise_open_host(c.entry, false);
        EXPECT_EQ(host, c.host) << c.entry;
        if (host) {
            EXPECT_EQ(normalise_open_host(*host, false), host) << c.entry;
        }
    }
}

// An open host and a service address with that host name the same site.
TEST(NormaliseOpenHost, SameHostAsTheAddressParser)
{
    for (const char* name : {"\u1E9E.com", "FA\u00DF.de", "M\u00DCNCHEN.de", "\u00FCb--c.example",
                             "\uFF45\uFF58.example", "xn--zca.com"}) {
        const auto url = parse_url(std::string("https://") + name + "/");
        ASSERT_TRUE(url && url->host) << name;
        EXPECT_EQ(normalise_open_host(name, false), url->host->text) << name;
    }
}

TEST(ValidServiceId, SafeAsAFileNameOnEverySystem)
{
    struct Case {
        std::string id;
        bool valid;
    };
    const Case cases[] = {
        {"mail-1", true},
        {"4f1b2c3d-0000-4000-8000-000000000000", true},
        {std::string(64, 'a'), true},
        {"com", true},
        {"com10", true},
        {"console", true},
        {"", false},
        {std::string(65, 'a'), false},
        {"Mail", false},
        {"a_b", false},
        {"a.b", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"con", false},
        {"prn", false},
        {"aux", false},
        {"nul", false},
        {"com0", false},
        {"com1", false},
        {"lpt9", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valid_service_id(c.id), c.valid) << c.id;
}

} // namespace
} // namespace ombrix
