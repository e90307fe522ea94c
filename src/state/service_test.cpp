/*
 * Reads service records with service_from_value and looks at what service_to_json writes back, so
 * one case can cover both directions. Tests that need one more key insert it into MINIMAL and
 * search the output for a fragment. Such a fragment often spans neighbouring keys, which shows a
 * key's place or its absence as well as its value. For failing reads, the required-key test also
 * compares the exact message.
 */
#include "state/service.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// Bad JSON in a test is reported here with its text; the default Value lets the caller go on
// without dereferencing an empty result.
json::Value parsed(std::string_view text)
{
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

// Holds just the four required keys. The tests insert at size() - 1, just before the closing
// brace, so this text must end in } and each added entry must begin with a comma.
constexpr std::string_view MINIMAL = R"({"id":"s1","recipeId":"mail","name":"Mail","url":"https://mail.example/"})";

TEST(Service, MinimalRecordWritesEveryDefault)
{
    auto s = service_from_value(parsed(MINIMAL));
    ASSERT_TRUE(s) << s.error();
    // The absent keys matter too: brand, css and devtools are unset, openHosts is empty and
    // callsInBrowser is false, so all five are left out, while the unset icon and userAgent appear
    // as null.
    EXPECT_EQ(service_to_json(*s),
              R"({"id":"s1","recipeId":"mail","name":"Mail","url":"https://mail.example/","icon":null,)"
              R"("workspaceIds":[],"enabled":true,"notifications":true,"badge":true,"keepAwake":false,)"
              R"("private":false,"userAgent":null,"zoom":1.0,"muted":false,"hideText":false,"scriptOff":false,)"
              R"("scriptOwnSite":false,"darkPages":false,"media":"ask","screen":"ask","location":"ask",)"
              R"("extensions":[]})");
}

TEST(Service, FullRecordRoundTrip)
{
    // Holds all 33 known keys in table order, none at its default, then the unknown a and b, which
    // are written last. The exact comparison therefore checks the order as well. One piece uses
    // the delimiter j because the script text x() followed by a quote would end a plain raw
    // string.
    constexpr std::string_view FULL =
        R"({"id":"s2","recipeId":"chat","name":"Chat","url":"https://chat.example/","icon":"data:image/png;base64,AA==",)"
        R"("brand":{"color":"#112233","path":"M0 0h1"},"tileLabel":"C","tileColor":"#445566","workspaceIds":["w1"],)"
        R"("enabled":false,"notifications":false,"badge":false,"keepAwake":true,"private":true,"userAgent":"UA",)"
        R"j("spellLanguages":["en_US"],"zoom":1.25,"muted":true,"hideText":true,"css":"a{}","script":"x()",)j"
        R"("scriptOff":true,"scriptOwnSite":true,"darkPages":true,"openHosts":["b.example"],"unreadSelector":".n",)"
        R"("media":"allow","callsInBrowser":true,"screen":"deny","location":"allow","devtools":false,)"
        R"("extensions":["e1"],"key":"mod+1","a":{"x":1,"y":2},"b":[]})";
    auto s = service_from_value(parsed(FULL));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(service_to_json(*s), FULL);
    // Compares members instead of text; the defaulted == takes in new members of Service by
    // itself.
    auto again = service_from_value(parsed(service_to_json(*s)));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *s);
}

TEST(Service, BrandKeepsItsThreeStates)
{
    // A failed read gives an empty string, in which find answers npos. The first check below wants
    // npos, so the EXPECT_TRUE in here is what catches a failure there.
    auto with = [](std::string_view brand_entry) {
        std::string text(MINIMAL);
        text.insert(text.size() - 1, brand_entry);
        auto s = service_from_value(parsed(text));
        EXPECT_TRUE(s) << text;
        return s ? service_to_json(*s) : std::string();
    };
    EXPECT_EQ(with("").find("brand"), std::string::npos);
    EXPECT_NE(with(R"(,"brand":null)").find(R"("icon":null,"brand":null,"workspaceIds")"), std::string::npos);
    // The input has path before color and an extra key; the output has the fixed order and only
    // the two.
    EXPECT_NE(with(R"(,"brand":{"path":"M1","extra":1,"color":"#000000"})")
                  .find(R"("brand":{"color":"#000000","path":"M1"})"),
              std::string::npos);
    EXPECT_NE(with(R"(,"brand":["#000000","M1"])").find(R"("brand":{"color":"#000000","path":"M1"})"),
              std::string::npos);
}

TEST(Service, ValueRules)
{
    struct Case {
        std::string_view entry; // appended to the minimal record
        bool reads;
        std::string_view check = {}; // a part of the written text when it reads
    };
    // Where a key should vanish, the check spans its neighbours: with callsInBrowser false,
    // location is directly followed by extensions. An unknown permission word, even "Allow" with a
    // capital, reads as ask, while null fails the service.
    const Case cases[] = {
        {R"(,"zoom":2)", true, R"("zoom":2.0)"},
        {R"(,"zoom":null)", true, R"("zoom":1.0)"},
        {R"(,"zoom":1e300)", true, R"("zoom":1e300)"},
        {R"(,"zoom":"big")", false},
        {R"(,"media":"Allow")", true, R"("media":"ask")"},
        {R"(,"media":"whatever")", true, R"("media":"ask")"},
        {R"(,"media":{"deny":null})", true, R"("media":"deny")"},
        {R"(,"media":{"deny":1})", false},
        {R"(,"media":null)", false},
        {R"(,"callsInBrowser":false)", true, R"("location":"ask","extensions")"},
        {R"(,"openHosts":[])", true, R"("darkPages":false,"media")"},
        {R"(,"devtools":null)", true, R"("location":"ask","extensions")"},
        {R"(,"devtools":true)", true, R"("location":"ask","devtools":true,"extensions")"},
        {R"(,"spellLanguages":null)", true, R"("userAgent":null,"zoom")"},
        {R"(,"icon":null,"userAgent":null)", true, R"("icon":null,)"},
        {R"(,"enabled":"yes")", false},
        {R"(,"workspaceIds":["w",1])", false},
        {R"(,"brand":["#000000"])", false},
        {R"(,"brand":{"color":"#000000"})", false},
        {R"(,"brand":"x")", false},
        {R"(,"isEnabled":false)", true, R"("extensions":[],"isEnabled":false})"},
    };
    for (const auto& c : cases) {
        std::string text(MINIMAL);
        text.insert(text.size() - 1, c.entry);
        auto s = service_from_value(parsed(text));
        ASSERT_EQ(s.has_value(), c.reads) << c.entry;
        if (s) {
            EXPECT_NE(service_to_json(*s).find(c.check), std::string::npos) << c.entry << "\n" << service_to_json(*s);
        }
    }
}

TEST(Service, RequiredKeysAndShape)
{
    struct Case {
        std::string_view value;
        std::string_view reason;
    };
    // In the second case recipe_id is just an unknown key, so recipeId counts as missing. The last
    // case has all four required keys, so its error comes from the type of keepAwake.
    const Case cases[] = {
        {R"({"recipeId":"r","name":"n","url":"u"})", "missing field `id`"},
        {R"({"id":"s","recipe_id":"r","name":"n","url":"u"})", "missing field `recipeId`"},
        {R"({"id":"s","recipeId":"r","url":"u"})", "missing field `name`"},
        {R"({"id":"s","recipeId":"r","name":"n"})", "missing field `url`"},
        {R"("s1")", "invalid type: string \"s1\", expected struct Service"},
        {R"({"id":"s","recipeId":"r","name":"n","url":"u","keepAwake":1})",
         "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        auto s = service_from_value(parsed(c.value));
        ASSERT_FALSE(s) << c.value;
        EXPECT_EQ(s.error(), c.reason);
    }
}

TEST(Service, NonFiniteZoomIsWrittenAsNullAndReadsBackAsDefault)
{
    auto s = service_from_value(parsed(MINIMAL));
    ASSERT_TRUE(s);
    // Set by hand, because JSON has no way to write NaN; this is also why the writer needs null
    // for it.
    s->zoom = std::numeric_limits<double>::quiet_NaN();
    const auto text = service_to_json(*s);
    EXPECT_NE(text.find(R"("zoom":null)"), std::string::npos);
    auto back = service_from_value(parsed(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->zoom, 1.0);
}

TEST(Service, FindById)
{
    std::vector<Service> list(2);
    list[0].id = "a";
    list[1].id = "b";
    // Comparing addresses shows that the result points into the list and is no copy. The list is
    // not const, so this calls the mutable overload, and as_const below selects the other.
    EXPECT_EQ(find_service(list, "b"), &list[1]);
    EXPECT_EQ(find_service(std::as_const(list), "c"), nullptr);
}

} // namespace
} // namespace ombrix
