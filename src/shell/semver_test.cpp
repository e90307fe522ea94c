/*
 * Checks which texts parse as a version, and that parsed versions sort in the expected order,
 * build metadata included.
 */
#include "shell/semver.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(SemVer, ReadsOnlyWholeVersions)
{
    // Leading zeros pass in build metadata ("build.01", "007"), while the same zeros in a
    // pre-release or a main number are among the refused texts below.
    for (const char* good : {"0.1.0", "10.20.30", "1.0.0-rc.1", "1.0.0-0.3.7", "1.0.0+build.01", "1.0.0-x-y.z+007"})
        EXPECT_TRUE(parse_semver(good)) << good;
    // The last text has twenty nines, more than 64 bits can hold.
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0+", " 1.0.0",
                            "1.0.0-a..b", "1.0.x", "99999999999999999999.0.0"})
        EXPECT_FALSE(parse_semver(bad)) << bad;
}

TEST(SemVer, OrdersByPrecedenceThenBuild)
{
    // Each is lower than the next.
    const char* ascending[] = {"0.0.9",      "0.1.0-alpha",      "0.1.0-alpha.1", "0.1.0-alpha.beta", "0.1.0-beta.2",
                               "0.1.0-beta.11", "0.1.0-rc.1",     "0.1.0",         "0.1.0+a",          "0.1.0+b",
                               "0.1.1",      "0.10.0",           "1.0.0"};
    // Each neighbouring pair is compared both ways round, so an order that holds in only one
    // direction fails. "beta.2" before "beta.11" catches a comparison by characters.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto a = parse_semver(ascending[i]);
        auto b = parse_semver(ascending[i + 1]);
        // Stops the test before an empty result is dereferenced.
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_EQ(compare_semver(*a, *b), std::strong_ordering::less) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare_semver(*b, *a), std::strong_ordering::greater);
    }
    EXPECT_EQ(compare_semver(*parse_semver("1.2.3-rc.1+x"), *parse_semver("1.2.3-rc.1+x")), std::strong_ordering::equal);
}

} // namespace
} // namespace ombrix
