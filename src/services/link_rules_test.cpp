/*
 * Checks the link rules with plain values: no app, window or lock is needed. Sign-in addresses and
 * link owners run through tables that pair each accepted form with near misses, and the opener is
 * tested on exact strings and on both sides of its length limits. The sign-in and owner tests
 * parse their addresses first, so a case that does not parse stops the test and is not taken for a
 * refusal.
 */
#include "services/link_rules.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// The defaults make an enabled service with the "custom" recipe, so most cases need only an id and
// an address.
Service service(std::string id, std::string url, std::string recipe = "custom", bool enabled = true)
{
    Service s;
    s.id = std::move(id);
    s.url = std::move(url);
    s.recipe_id = std::move(recipe);
    s.enabled = enabled;
    return s;
}

TEST(SignIn, VersionedAndListedPathsOpenBesideTheService)
{
    struct Case {
        const char* url;
        bool popup;
    };
    // "v19.0" and "v2" are skipped when more follows, but "vx" is no version and so becomes the
    // first segment itself. In the last two rows a sign-in name must stand whole at the end of the
    // host: more letters in front of it, or another domain after it, rule it out.
    const Case cases[] = {
        {"https://github.com/login", true},
        {"https://github.com/sessions/two-factor", true},
        {"https://github.com/login/oauth/authorize", true},
        {"https://github.com/orgs/x", false},
        {"https://www.facebook.com/v19.0/dialog/oauth?x=1", true},
        {"https://www.facebook.com/v2/login", true},
        {"https://www.facebook.com/login.php", true},
        {"https://www.facebook.com/login.", true},
        {"https://www.facebook.com/logins", false},
        {"https://www.facebook.com/v19.0", false},  // a version alone is the segment itself
        {"https://www.facebook.com/groups/1", false},
        {"https://www.facebook.com/vx/dialog/oauth", false},
        {"https://accounts.google.com/o/oauth2", true},
        {"https://eu.accounts.google.com/", true},
        {"https://notaccounts.google.com/", false},
        {"https://okta.com.evil.example/", false},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.url);
        ASSERT_TRUE(url) << c.url;
        EXPECT_EQ(is_sign_in_address(*url), c.popup) << c.url;
    }
}

TEST(LinkOwner, OneOtherEnabledOwnerTakesTheLink)
{
    AppState state;
    // "b" and "c" share an origin to make a tie, "d" is disabled, and "e" is the only enabled
    // service with its origin.
    state.services = {service("a", "https://mail.example.com/"), service("b", "https://chat.example.org/"),
                      service("c", "https://chat.example.org/"), service("d", "https://board.example.net/", "custom", false),
                      service("e", "https://docs.example.io/")};
    struct Case {
        const char* link;
        const char* asking;
        std::optional<std::string> owner;
    };
    // When "d" asks for its own address it is counted as an owner although disabled, and an asking
    // owner always means no other service takes the link.
    const Case cases[] = {
        {"https://docs.example.io/page/1", "a", "e"},
        {"https://chat.example.org/room", "a", std::nullopt}, // two owners: the browser
        {"https://board.example.net/x", "a", std::nullopt},   // its one owner is disabled
        {"https://board.example.net/x", "d", std::nullopt},   // the asking service is the owner
        {"https://docs.example.io/", "e", std::nullopt},
        {"https://elsewhere.example/", "a", std::nullopt},
        {"http://docs.example.io/", "a", std::nullopt}, // another origin
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.link);
        ASSERT_TRUE(url);
        EXPECT_EQ(find_service_for_url(state, *url, c.asking), c.owner) << c.link << " from " << c.asking;
    }

    // 24 + 2100 = 2124 bytes, over the 2047 allowed; by its origin alone the link would go to "e".
    auto long_link = parse_url("https://docs.example.io/" + std::string(2100, 'x'));
    ASSERT_TRUE(long_link);
    EXPECT_EQ(find_service_for_url(state, *long_link, "a"), std::nullopt);

    // With the setting off, even a link with one clear owner stays out of the services.
    state.settings.open_links_in_services = false;
    EXPECT_EQ(find_service_for_url(state, *parse_url("https://docs.example.io/"), "a"), std::nullopt);
}

TEST(Opener, EscapesWhatShellsAndParsersMisreadAndKeepsItsLimits)
{
    EXPECT_EQ(escape_for_opener(""), std::string());
    // The space, the quotes and the bar are replaced and the "%" of "%zz" is escaped, but "%41"
    // passes through unchanged, so nothing is escaped twice.
    EXPECT_EQ(escape_for_opener("mailto:a b@x.example?subject=\"hi\"|%zz%41"),
              std::string("mailto:a%20b@x.example?subject=%22hi%22%7C%25zz%41"));
    // The two UTF-8 bytes of one letter are escaped separately, and the lone "%" at the end
    // becomes "%25".
    EXPECT_EQ(escape_for_opener("https://x.example/\xC3\xA9%"), std::string("https://x.example/%C3%A9%25"));
    EXPECT_EQ(escape_for_opener("tel:1\n2"), std::string("tel:1%0A2"));

    // "mailto:" (7) + 2,042 escaped bytes of ' ' (3 each would be too many): build exactly 2,048 and 2,049.
    std::string at_limit = "mailto:" + std::string(2048 - 7, 'a');
    // Exactly 2048 bytes with nothing to escape: the limit itself is still allowed.
    EXPECT_TRUE(escape_for_opener(at_limit));
    // Only 2047 bytes as written, but the space grows to three, which makes 2049. This shows that
    // the escaped length is what counts.
    std::string over = "mailto:" + std::string(2046 - 7, 'a') + " ";
    ASSERT_EQ(over.size() + 2, 2049U);
    EXPECT_EQ(escape_for_opener(over), std::unexpected(std::string(ADDRESS_TOO_LONG)));

    // The prefix has 17 bytes, so the whole is exactly 32,000, and one more "a" is refused.
    std::string web = "http://x.example/" + std::string(32000 - 17, 'a');
    EXPECT_TRUE(escape_for_opener(web));
    EXPECT_FALSE(escape_for_opener(web + "a"));
    // Only the lower-case scheme earns the longer limit.
    EXPECT_FALSE(escape_for_opener("HTTP://x.example/" + std::string(3000, 'a')));
}

} // namespace
} // namespace ombrix
