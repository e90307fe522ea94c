#include "chrome/content_policy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace ombrix::chrome {
namespace {

std::string golden_policy()
{
    std::ifstream in(OMBRIX_ENTRY_PAGE_POLICY_FILE, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The browser tests serve the chrome with this same file, so a change here reaches them too.
TEST(ContentPolicy, EntryPagePolicyMatchesTheGolden)
{
    auto golden = golden_policy();
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(entry_page_policy(), golden);
    EXPECT_TRUE(golden.starts_with(content_security_policy() + "; "));
}

TEST(ContentPolicy, DirectivesInOrderEachOnce)
{
    std::vector<std::string_view> names;
    for (const auto& directive : policy_directives()) {
        EXPECT_FALSE(directive.sources.empty()) << directive.name;
        names.push_back(directive.name);
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"default-src", "img-src", "style-src", "connect-src", "base-uri",
                                                    "form-action"}));
    // No source list may admit inline or evaluated code, or whole schemes of the web.
    for (const auto& directive : policy_directives()) {
        for (auto source : directive.sources) {
            for (std::string_view loose : {"'unsafe-inline'", "'unsafe-eval'", "*", "blob:", "https:", "http:"})
                EXPECT_NE(source, loose) << directive.name;
        }
    }
}

TEST(ContentPolicy, HashesEachFrameworkInlineScript)
{
    // SHA-256 test vectors: the empty text and "abc".
    EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");

    std::vector<std::string_view> scripts{"abc", ""};
    EXPECT_EQ(entry_page_policy(scripts),
              content_security_policy() +
                  "; script-src 'self' 'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=' "
                  "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

} // namespace
} // namespace ombrix::chrome
