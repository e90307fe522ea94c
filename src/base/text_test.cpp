/*
 * Pins down how many matches are replaced and where the search resumes.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(Replace, FirstAndAllOnThreeOccurrences)
{
    EXPECT_EQ(replace_first("a-b-c-d", "-", "+"), "a+b-c-d");
    EXPECT_EQ(replace_all("a-b-c-d", "-", "+"), "a+b+c+d");
    EXPECT_EQ(replace_first("abc", "x", "y"), "abc");
    EXPECT_EQ(replace_all("abc", "x", "y"), "abc");
}

TEST(Replace, AllDoesNotOverlapOrRescanReplacement)
{
    // The match at 0 moves the search to 2, where a lone "a" is left over.
    EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all("{x}{x}", "{x}", "{x}{x}"), "{x}{x}{x}{x}");
    EXPECT_EQ(replace_all("abc", "", "z"), "abc");
}

} // namespace
} // namespace ombrix
