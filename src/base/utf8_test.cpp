#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::utf8 {
namespace {

// White space of every width at either end, text that ends in a byte of 0x80 or more (a character, a cut
// or malformed sequence) and text that ends in an ASCII character, which is never part of another one.
TEST(Utf8Trim, RemovesWhiteSpaceAtBothEndsOnCharacterBoundaries)
{
    struct Case {
        std::string text;
        std::string trimmed;
        std::string trimmed_end;
    };
    const Case cases[] = {
        {"", "", ""},
        {" ", "", ""},
        {"a", "a", "a"},
        {" a b ", "a b", " a b"},
        {"a\n", "a", "a"},
        {"\ta\r\n\x0B\x0C", "a", "\ta"},
        {"a\xC2\xA0", "a", "a"},
        {"\xE3\x80\x80" "a\xE3\x80\x80", "a", "\xE3\x80\x80" "a"},
        {"a\xE2\x80\x83 \xC2\x85", "a", "a"},
        {"\xC3\xBC", "\xC3\xBC", "\xC3\xBC"},
        {"a\xFF", "a\xFF", "a\xFF"},
        {"a\xC2", "a\xC2", "a\xC2"},
        {"\xC2" " ", "\xC2", "\xC2"},
        {"\xC2\xA0", "", ""},
        {"x\xE2\x80\x8B", "x\xE2\x80\x8B", "x\xE2\x80\x8B"}, // a zero-width space is no white space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(trim(c.text), c.trimmed);
        EXPECT_EQ(trim_end(c.text), c.trimmed_end);
    }
}

} // namespace
} // namespace ombrix::utf8
