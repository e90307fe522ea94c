/*
 * Exercises key ids and signature checks with keys and signatures made on the spot by TestKey, so
 * no fixed key material is needed. Accepted cases cover both algorithms; refused ones each spoil a
 * single input and leave the others valid, so that a failure points to one check.
 */
#include "updater/minisign.h"
#include "updater/test_signer.h"

#include <gtest/gtest.h>

namespace ombrix::updater {
namespace {

using testing::TestKey;

TEST(Minisign, KeyIdOfAKeyAndOfItsSignatureAgree)
{
    TestKey key;
    auto from_key = minisign_key_id(key.public_key());
    auto from_sig = minisign_key_id(key.sign("x", "ombrix 1.0.0"));
    ASSERT_TRUE(from_key);
    EXPECT_EQ(from_key, from_sig);
    EXPECT_EQ(std::string(from_key->begin(), from_key->end()), key.id_bytes());
    // A second key must give another id; otherwise a constant result would pass the comparisons
    // above.
    EXPECT_NE(minisign_key_id(TestKey().public_key()), from_key);
}

TEST(Minisign, KeyIdNeedsBase64OfTextWithASecondLine)
{
    for (std::string_view text : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IG9ubHkgb25lIGxpbmU=" /* one line */,
                                  "/w==" /* not UTF-8 */})
        EXPECT_FALSE(minisign_key_id(text)) << text;
    // White space around the text is trimmed.
    TestKey key;
    EXPECT_EQ(minisign_key_id("  " + key.public_key() + "\n"), minisign_key_id(key.public_key()));
}

TEST(Minisign, VerifiesBothAlgorithmsAndAnswersTheTrustedComment)
{
    TestKey key;
    // The length is given because the text holds a zero byte, at which a plain C string would end;
    // 12 counts that byte and the one after it.
    const std::string package = std::string("MZ\0\x01 package", 12);
    for (bool prehashed : {true, false}) {
        auto checked = verify_minisign(key.public_key(), key.sign(package, "ombrix 0.2.0", prehashed), package);
        ASSERT_TRUE(checked) << prehashed << ": " << checked.error().text;
        EXPECT_EQ(*checked, "ombrix 0.2.0");
    }
}

TEST(Minisign, RefusesWhatDoesNotMatch)
{
    TestKey key;
    TestKey other;
    const std::string package = "the package bytes";
    std::string flipped = package;
    // Changes one bit, turning the space at index 3 into '!', so the length stays the same and
    // only the content differs.
    flipped[3] ^= 1;

    // A signature whose trusted comment was changed after signing.
    auto sig_file = *decode_base64(key.sign(package, "ombrix 0.2.0"));
    // Both comments are 12 characters long, so the replacement leaves the other lines alone: the
    // package signature still holds and only the global signature can refuse it.
    auto at = sig_file.find("ombrix 0.2.0");
    std::string retagged = sig_file;
    retagged.replace(at, 12, "ombrix 9.9.9");

    struct Case {
        const char* name;
        std::string pubkey;
        std::string signature;
        std::string bytes;
    };
    // The one-line signature ends in a newline and so splits into two lines, still fewer than the
    // four that are needed. The flipped byte is tried with both algorithms because each takes its
    // own branch in verify_minisign.
    const Case cases[] = {
        {"a flipped byte (ED)", key.public_key(), key.sign(package, "ombrix 0.2.0"), flipped},
        {"a flipped byte (Ed)", key.public_key(), key.sign(package, "ombrix 0.2.0", false), flipped},
        {"another key's signature", key.public_key(), other.sign(package, "ombrix 0.2.0"), package},
        {"the trusted comment changed", key.public_key(), testing::base64(retagged), package},
        {"a signature that is not base64", key.public_key(), "%%%", package},
        {"a key that is not base64", "%%%", key.sign(package, "ombrix 0.2.0"), package},
        {"a signature of one line", key.public_key(), testing::base64("untrusted comment: x\n"), package},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(verify_minisign(c.pubkey, c.signature, c.bytes)) << c.name;
}

} // namespace
} // namespace ombrix::updater
