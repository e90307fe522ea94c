#include "chrome/updater_config.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>

namespace ombrix::chrome {
namespace {

std::optional<std::string> decode_base64(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                 reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the bytes that the padding stands for.
    auto padding = static_cast<std::size_t>(text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0);
    out.resize(static_cast<std::size_t>(length) - padding);
    return out;
}

// A build setting pasted wrong would only show when the first update fails to verify, so the form is
// checked here: the base64 of a minisign public key file, whose key line is "Ed" + key id + Ed25519 key.
TEST(UpdaterConfig, PublicKeyIsAMinisignPublicKeyFile)
{
    auto pubkey = updater_config().pubkey;
    EXPECT_EQ(pubkey.size(), 152u);
    auto file = decode_base64(pubkey);
    ASSERT_TRUE(file) << "not base64";
    ASSERT_TRUE(file->ends_with("\n"));
    auto newline = file->find('\n');
    auto comment = file->substr(0, newline);
    auto key_line = file->substr(newline + 1, file->size() - newline - 2);

    std::string_view prefix = "untrusted comment: minisign public key ";
    ASSERT_TRUE(comment.starts_with(prefix)) << comment;
    auto key_id_text = comment.substr(prefix.size());
    ASSERT_EQ(key_id_text.size(), 16u) << comment;

    auto key = decode_base64(key_line);
    ASSERT_TRUE(key) << key_line;
    ASSERT_EQ(key->size(), 42u);
    EXPECT_EQ(key->substr(0, 2), "Ed");
    // The comment names the id as a hexadecimal number; the key line holds it little-endian.
    std::uint64_t id = 0;
    for (int i = 9; i >= 2; --i)
        id = (id << 8) | static_cast<unsigned char>((*key)[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::stoull(key_id_text, nullptr, 16), id);
}

TEST(UpdaterConfig, OneHttpsFeedAndSignedQuietInstalls)
{
    const auto& config = updater_config();
    ASSERT_EQ(config.endpoints.size(), 1u);
    auto endpoint = config.endpoints[0];
    EXPECT_TRUE(endpoint.starts_with("https://")) << endpoint;
    EXPECT_TRUE(endpoint.ends_with("/latest.json")) << endpoint;
    EXPECT_GT(endpoint.size(), std::string_view("https:///latest.json").size()) << "no host";
    EXPECT_TRUE(config.require_signed_version);
    EXPECT_EQ(config.windows_install_mode, "quiet");
}

} // namespace
} // namespace ombrix::chrome
