/*
 * Runs clean_text over a table of inputs, limits and expected results, one test per row, with the
 * row's description printed on failure.
 */
#include "base/clean_text.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

struct CleanCase {
    const char* what;
    std::string text;
    // Counted in characters and without the ellipsis: "abcd" with 3 gives "abc…", four characters
    // long.
    std::size_t max;
    std::string cleaned;
};

class CleanText : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanText, DropsBidiControlsBlanksOtherControlsTrimsAndCuts)
{
    const auto& c = GetParam();
    EXPECT_EQ(clean_text(c.text, c.max), c.cleaned) << c.what;
}

// In the flag row the limit of 3 falls between the two code points of one flag, so the cut moves
// back to "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, CleanText,
    ::testing::Values(
        // The bell becomes a space, the override goes, and "a b" + "c" is cut to two characters.
        CleanCase{"bell and override", "  a\u0007b\u202Ec  ", 2, "a \u2026"},
        CleanCase{"exactly max characters", "abc", 3, "abc"},
        CleanCase{"one over max", "abcd", 3, "abc\u2026"},
        CleanCase{"tab and line feed stay inside", "a\tb\nc", 10, "a\tb\nc"},
        CleanCase{"C1 controls and DEL become spaces", "a\u0085b\u007Fc", 10, "a b c"},
        CleanCase{"isolates dropped", "\u2066x\u2069", 10, "x"},
        CleanCase{"only white space", " \u0001 ", 5, ""},
        CleanCase{"characters, not bytes", "\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9"},
        CleanCase{"never ends inside a flag", "ab\U0001F1EB\U0001F1F7", 3, "ab\u2026"}));

} // namespace
} // namespace ombrix
