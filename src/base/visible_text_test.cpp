/*
 * Checks visible_text and cut_chars against literal UTF-8 bytes. The first three tests follow the
 * stages of visible_text: removing and trimming, the empty result, then the limit. The last one
 * calls cut_chars directly, with flags, joiners and variation selectors at the point of the cut.
 */
#include "base/visible_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix {
namespace {

TEST(VisibleText, RemovesHiddenCharactersAndTrims)
{
    struct Case {
        std::string text;
        std::string visible;
    };
    // Literals are split after some escapes because \x takes in every hexadecimal digit that
    // follows: "\x7F" "d" would otherwise be one escape. The case with a zero byte gives its
    // length of 7, as the string would end at that byte without it.
    const Case cases[] = {
        {"  Hello  ", "Hello"},
        {std::string("a\0b\tc\x7F" "d", 7), "abcd"},
        {"a\xC2\x85" "b\xC2\x9F" "c", "abc"},                     // C1 controls
        {"\xE2\x80\xAE" "lanigiro\xE2\x80\xAC", "lanigiro"},      // bidi override and pop
        {"\xE2\x81\xA6" "x\xE2\x81\xA9", "x"},                    // bidi isolate
        {"a\xC2\xAD" "b\xE2\x80\x8B" "c\xEF\xBB\xBF", "abc"},     // soft hyphen, zero-width space, BOM
        {"1\xE2\x81\xA4" "2", "12"},                              // invisible plus
        {"\xE2\x80\x83\xE3\x80\x80" "Mail\xC2\xA0", "Mail"},      // Unicode spaces at both ends
        {"a b", "a b"},
        {"Mail\t", "Mail"},
        {"\x7F" "Mail", "Mail"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                       // malformed UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(visible_text(c.text, std::nullopt), c.visible) << c.text;
}

TEST(VisibleText, EmptyWhenNothingVisibleIsLeft)
{
    // These reach the empty result in different ways: no text, white space alone, marks that are
    // kept but don't count as visible, and bidi controls that are all removed.
    for (const char* text : {"", "   ", "\t\n", "\xE2\x80\x8C\xE2\x80\x8E ", "\xD8\x9C\xE1\xA0\x8E",
                             "\xE2\x80\x8D\xE2\x80\x8F", "\xE2\x80\xAE\xE2\x80\xAC"})
        EXPECT_EQ(visible_text(text, 40), "") << text;
}

TEST(VisibleText, CutsToTheLimitAndTrimsAgain)
{
    EXPECT_EQ(visible_text("Hello world", 5), "Hello");
    EXPECT_EQ(visible_text("Hello", 5), "Hello");
    EXPECT_EQ(visible_text("Hello!", 5), "Hello");
    // The cut at 6 gives "Hello " and the second trim takes the space. In the next case the
    // leading spaces go before the counting, so 7 characters reach the "w".
    EXPECT_EQ(visible_text("Hello world", 6), "Hello");
    EXPECT_EQ(visible_text("  Hello world", 7), "Hello w");
    // The limit counts characters: two of them are four bytes here.
    EXPECT_EQ(visible_text("\xC3\xBC\xC3\xBC\xC3\xBC", 2), "\xC3\xBC\xC3\xBC");
    EXPECT_EQ(visible_text(std::string(100, 'n'), 80), std::string(80, 'n'));
    EXPECT_EQ(visible_text("abc", 0), "");
    // Cleaning is a fixed point: a cleaned text comes back unchanged.
    const std::string once = visible_text(" Team  chat \xE2\x80\x8B with a long tail ", 12);
    // The first call removes the zero-width space, cuts after "Team  chat" and two spaces, which
    // is 12 characters, and trims to 10. The second call has nothing left to change.
    EXPECT_EQ(visible_text(once, 12), once);
}

TEST(CutChars, NeverEndsInsideASequence)
{
    // Each flag is two regional indicators, so it counts as 2 towards the limit.
    const std::string flag_de = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";
    const std::string flag_fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    const std::string woman = "\xF0\x9F\x91\xA9";
    const std::string zwj = "\xE2\x80\x8D";
    const std::string laptop = "\xF0\x9F\x92\xBB";
    const std::string heart = "\xE2\x9D\xA4";
    const std::string vs16 = "\xEF\xB8\x8F";
    struct Case {
        std::string text;
        std::size_t max;
        std::string cut;
    };
    // With a limit of 4, "x" and two flags leave three indicators after the "x", and the odd one
    // goes. In the last case the limit cuts nothing, yet both trailing joiners are dropped.
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"ab", 5, "ab"},
        {"x" + flag_de + flag_fr, 4, "x" + flag_de},            // a lone regional indicator is dropped
        {"x" + flag_de + flag_fr, 5, "x" + flag_de + flag_fr},
        {flag_de + flag_fr, 3, flag_de},
        {woman + zwj + laptop, 2, woman},                        // a trailing joiner is dropped
        {heart + vs16 + "x", 2, heart},                          // so is a trailing variation selector
        {heart + vs16 + "x", 3, heart + vs16 + "x"},
        {"a" + zwj + zwj, 3, "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cut_chars(c.text, c.max), c.cut) << c.text << " / " << c.max;
}

} // namespace
} // namespace ombrix
