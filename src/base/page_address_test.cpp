/*
 * Checks address sorting, blob unwrapping, host shortening and page labels, mostly through tables
 * of input and expected result. Each loop adds its input to the failure message, so a failing row
 * can be found. The expectations do not stop a test, so the remaining rows still run. The
 * shortening cases fix exact output, so a change in how the character budget is split shows up
 * here.
 */
#include "base/page_address.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix {
namespace {

TEST(ClassifyWindowUrl, SortsAddressesByWhoOpensThem)
{
    struct Case {
        std::string url;
        UrlKind kind;
    };
    // The three app hosts are blocked under http as well as https, while localhost with a port is
    // an ordinary page. The upper-case MAILTO row relies on parsing to lower the scheme, because
    // the sorter compares schemes exactly.
    const Case cases[] = {
        {"https://mail.example.com/", UrlKind::page},
        {"http://localhost:3000/", UrlKind::page},
        {"https://ipc.localhost/x", UrlKind::blocked},
        {"http://ombrix.localhost/index.html", UrlKind::blocked},
        {"https://asset.localhost/a.png", UrlKind::blocked},
        {"data:text/html,hi", UrlKind::page},
        {"blob:https://mail.example.com/1-2", UrlKind::page},
        {"about:blank", UrlKind::page},
        {"tel:+441234", UrlKind::outside_app},
        {"MAILTO:a@b.example", UrlKind::outside_app},
        {"msteams:/l/chat", UrlKind::outside_app},
        {"file:///etc/passwd", UrlKind::blocked},
        {"javascript:alert(1)", UrlKind::blocked},
        {"not a url", UrlKind::blocked},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_window_url(c.url), c.kind) << c.url;
}

TEST(ParseUrlUnblob, GivesTheAddressInsideABlob)
{
    struct Case {
        std::string text;
        std::optional<std::string> href;
    };
    const Case cases[] = {
        {"blob:https://mail.example.com/0b3c", "https://mail.example.com/0b3c"},
        {"blob:nonsense", std::nullopt},
        {"https://a.example/x", "https://a.example/x"},
        {"::", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = parse_url_unblob(c.text);
        // Comparing optionals lets one expectation cover both outcomes: an empty result must match
        // a row with nullopt, and a parsed one must match its text.
        EXPECT_EQ(url ? std::optional(url->href()) : std::nullopt, c.href) << c.text;
    }
}

TEST(ShortHost, CutsTheMiddleBeforeTheSite)
{
    struct Case {
        std::string host;
        std::size_t n;
        std::string shown;
    };
    const std::string long_site = std::string(50, 'a') + ".com";
    // In the co.uk row the site has 13 characters, which with the ellipsis fills the limit of 14,
    // so nothing of the front is kept. In the accented row 15 - 12 leaves 3 characters, 2 before
    // the ellipsis and 1 after it; counting bytes would give a different cut.
    const Case cases[] = {
        {"mail.example.com", 40, "mail.example.com"},
        // A host that is its own registrable domain stays whole, however long.
        {long_site, 10, long_site},
        {"abcdefghij.example.com", 16, "ab\u2026j.example.com"},
        {"abcdefghij.example.co.uk", 14, "\u2026example.co.uk"},
        // Characters, not bytes, are counted.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.example.com", 15, "\u00e9\u00e9\u2026.example.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(short_host(c.host, c.n), c.shown) << c.host;
}

TEST(ShortHost, KeepsTheShapeOfALongHost)
{
    // 50 characters before a 10-character site: 15 + 1 + 14 + 10.
    std::string host = std::string(45, 'b') + ".mid." + "site12.com";
    // The budget is 40 - 11 = 29. The tail's 14 characters are nine of the b's and the five of
    // ".mid.", so the cut falls inside the long label and the later labels survive.
    std::string shown = short_host(host, 40);
    EXPECT_EQ(shown, std::string(15, 'b') + "\u2026" + std::string(9, 'b') + ".mid." + "site12.com");
}

TEST(PageOriginLabel, NamesThePageForTheUser)
{
    struct Case {
        std::optional<std::string> url;
        std::string label;
    };
    // The last row has 41 characters before an 11-character site: 40 - 12 = 28, split 14 and 14,
    // where the tail's last character is the dot. The IPv6 row shows that the port is not part of
    // the label.
    const Case cases[] = {
        {std::nullopt, "A web page"},
        {"https://mail.example.com/inbox", "mail.example.com"},
        {"blob:https://chat.example.com/1", "chat.example.com"},
        {"about:blank", "about:blank"},
        {"data:text/plain,x", "data:"},
        {"http://[::1]:8080/", "[::1]"},
        {"https://" + std::string(40, 'x') + ".example.com/", std::string(14, 'x') + "\u2026" + std::string(13, 'x') +
                                                                   ".example.com"},
    };
    for (const auto& c : cases) {
        std::optional<Url> url = c.url ? parse_url(*c.url) : std::nullopt;
        EXPECT_EQ(page_origin_label(url), c.label) << c.url.value_or("(none)");
    }
}

TEST(IsBlankOrData, OnlyThoseTwo)
{
    EXPECT_TRUE(is_blank_or_data("about:blank"));
    EXPECT_TRUE(is_blank_or_data("data:,x"));
    // The blank address must match as a whole, so a fragment is enough to fail it; the data test
    // is a prefix match.
    EXPECT_FALSE(is_blank_or_data("about:blank#x"));
    // The raw text is compared without parsing, so the case of the scheme matters here, unlike in
    // classify_window_url.
    EXPECT_FALSE(is_blank_or_data("DATA:,x"));
    EXPECT_FALSE(is_blank_or_data("https://a.example/data:"));
}

} // namespace
} // namespace ombrix
