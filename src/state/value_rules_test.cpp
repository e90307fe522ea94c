/*
 * Checks the value rules at their edges, pairing literals that must pass with near misses that
 * must not. The validators are called directly. The repairs run inside notes_of, which hands back
 * the notes made during the call, so a test can compare the repaired value and the notes together.
 * A repair has to stay silent when it changes nothing, so the absence of a note is checked as
 * well.
 */
#include "state/value_rules.h"

#include "state/service.h"
#include "state/workspace.h"
#include "state/test_notes.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using testing_notes::notes_of;

TEST(ValueRules, HexColour)
{
    for (const char* ok : {"#000000", "#7c5cff", "#ABCdef"})
        EXPECT_TRUE(valid_hex_colour(ok)) << ok;
    // The last case is seven characters but eight bytes, "#7c5cf" and a two-byte UTF-8 letter, so
    // neither way of counting may let it through.
    for (const char* bad : {"", "#fff", "7c5cff", "#7c5cff0", "#7c5cfg", " #7c5cff", "#7c5cf\xC3\xBF"})
        EXPECT_FALSE(valid_hex_colour(bad)) << bad;
}

TEST(ValueRules, BrandPath)
{
    EXPECT_TRUE(valid_brand_path({"#123456", "M12 0C5.4 0 0 5.4 0 12s5.4 12 12 12z"}));
    EXPECT_TRUE(valid_brand_path({"#123456", "M1e-3 2E2"}));
    // Only the length and the alphabet count: 16,384 zeros draw nothing yet pass, and one more
    // byte fails.
    EXPECT_TRUE(valid_brand_path({"#123456", std::string(16'384, '0')}));
    EXPECT_FALSE(valid_brand_path({"#123456", std::string(16'385, '0')}));
    EXPECT_FALSE(valid_brand_path({"#123456", ""}));
    EXPECT_FALSE(valid_brand_path({"#12345", "M0 0"}));
    // The quote and angle brackets would end an SVG attribute and open a new tag, so they are
    // outside the alphabet.
    EXPECT_FALSE(valid_brand_path({"#123456", "M0 0\"/><script>"}));
    EXPECT_FALSE(valid_brand_path({"#123456", "M0 0 x"}));
}

TEST(ValueRules, UnreadSelector)
{
    EXPECT_TRUE(valid_unread_selector(".unread-count"));
    EXPECT_TRUE(valid_unread_selector(std::string(200, 'a')));
    // A two-byte letter is fine; only control characters are barred, not text beyond ASCII.
    EXPECT_TRUE(valid_unread_selector("[aria-label=\"\xC3\xBC\"]"));
    EXPECT_FALSE(valid_unread_selector(std::string(201, 'a')));
    EXPECT_FALSE(valid_unread_selector("   "));
    EXPECT_FALSE(valid_unread_selector("a\tb"));
    // The bytes C2 85 are U+0085, a control character above ASCII. The literal is split because
    // "\x85b" would read the b as a third hex digit.
    EXPECT_FALSE(valid_unread_selector("a\xC2\x85" "b"));
    EXPECT_FALSE(valid_unread_selector("a /* b"));
}

TEST(ValueRules, SpellLanguages)
{
    for (const char* ok : {"en", "fil", "en_US", "pt_BR"})
        EXPECT_TRUE(valid_spell_language(ok)) << ok;
    for (const char* bad : {"", "e", "engl", "en-US", "EN", "en_us", "en_USA", "en_", "_US", "en_US_x"})
        EXPECT_FALSE(valid_spell_language(bad)) << bad;

    // Nine different valid tags: the first eight stay, "da" goes and "sv" becomes the last. The
    // second run then finds nothing to change.
    std::vector<std::string> tags = {"en", "de", "fr", "it", "es", "nl", "pl", "sv", "da"};
    auto notes = notes_of([&] { repair_spell_languages(tags); });
    EXPECT_EQ(tags.size(), 8u);
    EXPECT_EQ(tags.back(), "sv");
    EXPECT_EQ(notes, std::vector<std::string>{"dropped bad or repeated spelling languages"});
    notes = notes_of([&] { repair_spell_languages(tags); });
    EXPECT_TRUE(notes.empty());
}

TEST(ValueRules, RepairNameNotesOnlyAChange)
{
    std::string name = "Mail";
    EXPECT_TRUE(notes_of([&] { repair_name(name, 80, "Service"); }).empty());
    // U+202E, a text direction override, has no visible form, so the fallback takes its place.
    name = "\xE2\x80\xAE";
    EXPECT_EQ(notes_of([&] { repair_name(name, 80, "Service"); }), std::vector<std::string>{"repaired a service name"});
    EXPECT_EQ(name, "Service");
    name = std::string(45, 'w');
    EXPECT_EQ(notes_of([&] { repair_name(name, 40, "Workspace"); }),
              std::vector<std::string>{"repaired a workspace name"});
    EXPECT_EQ(name, std::string(40, 'w'));
}

TEST(ValueRules, IconsAndUserAgents)
{
    EXPECT_TRUE(valid_icon("data:image/x"));
    // Exactly 11 bytes, the minimum, with nothing after the prefix.
    EXPECT_TRUE(valid_icon("data:image/"));
    EXPECT_FALSE(valid_icon("data:imag/x"));
    EXPECT_FALSE(valid_icon("data:text/html,<b>x</b>"));
    // 11 + 65,526 = 65,537 bytes, one over the limit.
    EXPECT_FALSE(valid_icon("data:image/" + std::string(65'526, 'a')));
    EXPECT_TRUE(valid_user_agent(""));
    EXPECT_TRUE(valid_user_agent("Mozilla/5.0 (X11; Linux x86_64)"));
    EXPECT_FALSE(valid_user_agent("a\nb"));
    EXPECT_FALSE(valid_user_agent("a\x7F"));
}

TEST(ValueRules, IdSets)
{
    const std::set<std::string, std::less<>> ids = {"a", "b"};
    EXPECT_TRUE(string_set_contains(ids, "a"));
    EXPECT_FALSE(string_set_contains(ids, "c"));
    std::vector<Workspace> workspaces(1);
    workspaces[0].id = "w1";
    EXPECT_FALSE(workspace_id_free(workspaces, "w1"));
    EXPECT_TRUE(workspace_id_free(workspaces, "w2"));
}

} // namespace
} // namespace ombrix
