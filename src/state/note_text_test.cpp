/*
 * Runs note_text over a table of raw texts, limits and expected notes.
 */
#include "state/note_text.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(NoteText, EscapesWhatCouldBreakOrDisguiseALine)
{
    struct Case {
        std::string text;
        std::size_t max;
        std::string note;
    };
    // The bytes E2 80 AE are U+202E and E2 80 A8 are U+2028, while a lone FF is malformed. The
    // last two rows hold the limit from both sides: six characters are cut at 3, exactly three are
    // not.
    const Case cases[] = {
        {"mail-1", 40, "mail-1"},
        {"Caf\xC3\xA9 \"x\"", 40, "Caf\xC3\xA9 \"x\""},
        {"a\nombrix: forged", 40, "a\\u{a}ombrix: forged"},
        {"a\rb\x1b[2J", 40, "a\\u{d}b\\u{1b}[2J"},
        {"x\xE2\x80\xAEy\xE2\x80\xA8z", 40, "x\\u{202e}y\\u{2028}z"},
        {"back\\slash", 40, "back\\\\slash"},
        {"\xFF", 40, "\xEF\xBF\xBD"},
        {"abcdef", 3, "abc\u2026"},
        {"abc", 3, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(note_text(c.text, c.max), c.note) << c.text;
}

} // namespace
} // namespace ombrix
