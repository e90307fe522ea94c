/*
 * Pins the verifier format from three sides: known texts that must come out unchanged, damaged
 * texts that must not match, and new verifiers that must differ yet check. A failure in the first
 * test means that passwords already stored would stop matching.
 */
#include "lock/lock_verifier.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::lock {
namespace {

constexpr std::string_view SALT_A = "1b4e28ba-2fa1-4d2c-883f-0016d3cca427";
constexpr std::string_view SALT_B = "f47ac10b-58cc-4372-a567-0e02b2c3d479";

// Made once with Python's hashlib (the salt, a zero byte and the password, then 100,000 more rounds over the
// digest): an independent reading of the same chain, so that stored verifiers keep checking.
struct Vector {
    const char* name;
    std::string_view salt;
    std::string_view password;
    std::string_view verifier;
};
// The two salts with one password show that the salt reaches the digest; the last row shows that
// an empty salt still gives a text that begins with "$" and can be checked.
constexpr Vector VECTORS[] = {
    {"ASCII", SALT_A, "correct horse",
     "1b4e28ba-2fa1-4d2c-883f-0016d3cca427$9d335812a58391a9a4d7dafd62b37e10c495ce8573d3cbad98b40dd96ea87ad3"},
    {"outside ASCII", SALT_A, "p\u00e4ssw\u00f6rd \U0001F512",
     "1b4e28ba-2fa1-4d2c-883f-0016d3cca427$797a491f1610c9913386bc36b02e4cfae560fcd96ca761a8b02f6bb02f6df14c"},
    {"empty", SALT_A, "",
     "1b4e28ba-2fa1-4d2c-883f-0016d3cca427$dcfe19fbedac00fbcbf642d8725c7c4035f4fb93eb972334536355059ea57ff8"},
    {"another salt", SALT_B, "correct horse",
     "f47ac10b-58cc-4372-a567-0e02b2c3d479$4b334c0dcfea4c1be61473b82d0a2b5855dd8c7e7ccf37d0b37131f821465ebb"},
    {"an empty salt", "", "abcd", "$cb551dfb41789318eb7f1239739752c39cca4ecf4f557db8d6f603c261987fec"},
};

TEST(LockVerifier, MatchesTheIndependentChainAndChecksItsOwnPassword)
{
    for (const auto& v : VECTORS) {
        SCOPED_TRACE(v.name);
        EXPECT_EQ(hash_lock_password(v.salt, v.password), v.verifier);
        EXPECT_TRUE(check_lock_password(v.verifier, v.password));
        // One added space must be enough to fail, so the password is neither trimmed nor cut.
        EXPECT_FALSE(check_lock_password(v.verifier, std::string(v.password) + " "));
    }
}

TEST(LockVerifier, StoredTextsOfAnyOtherFormNeverMatch)
{
    const std::string good(VECTORS[0].verifier);
    std::string upper = good;
    // Starts after the salt and its "$", so only the digest's letters change and the salt still
    // gives the same chain.
    for (std::size_t i = SALT_A.size() + 1; i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    // The replacement differs from the old digit whichever it was; here the digest ends in 3,
    // which becomes 4.
    std::string last_digit_changed = good;
    last_digit_changed.back() = last_digit_changed.back() == '3' ? '4' : '3';
    struct Case {
        const char* name;
        std::string stored;
    };
    const Case cases[] = {
        {"no \"$\"", std::string(SALT_A) + good.substr(SALT_A.size() + 1)},
        {"upper-case digits", upper},
        {"text after the digest", good + "00"},
        {"a newline after the digest", good + "\n"},
        {"the digest cut short", good.substr(0, good.size() - 1)},
        {"one digit changed", last_digit_changed},
        {"empty", ""},
        {"only \"$\"", "$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The right password is used for each case, so it is the stored text alone that causes the
        // refusal.
        EXPECT_FALSE(check_lock_password(c.stored, VECTORS[0].password));
    }
}

TEST(LockVerifier, NewVerifiersTakeAFreshSaltAndBothCheck)
{
    auto first = new_lock_verifier("correct horse");
    auto second = new_lock_verifier("correct horse");
    EXPECT_NE(first, second);
    for (const auto& v : {first, second}) {
        SCOPED_TRACE(v);
        // 36 characters of UUID, the "$" and 64 digits make 101. This must stop the test on
        // failure, because the next lines index into the text.
        ASSERT_EQ(v.size(), 101u);
        EXPECT_EQ(v[36], '$');
        // The version digit opens the third group: 8 + 1 + 4 + 1 characters come before it.
        EXPECT_EQ(v[14], '4') << "a version 4 UUID";
        EXPECT_TRUE(check_lock_password(v, "correct horse"));
        EXPECT_FALSE(check_lock_password(v, "correct hors"));
    }
}

} // namespace
} // namespace ombrix::lock
