/*
 * Generates an Ed25519 key pair with a random 8-byte key id, and writes the public key and
 * signatures as minisign text that is base64-encoded once more as a whole. The id goes into both,
 * which lets a reader match a signature to its key. A key can also be carried over as raw bytes,
 * through secret_text() and the second constructor.
 */
#pragma once

// For tests only: minisign key pairs made fresh for one test run, and signatures in minisign's file
// format, so that no signing key is ever kept with the sources.

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ombrix::updater::testing {

inline std::string base64(std::string_view bytes)
{
    // A repeated call is fine: libsodium returns 1 when it is already started, and a negative
    // number only on failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The length macro counts a closing NUL: 3 bytes ask for 5 characters, 4 of text and the NUL,
    // which is dropped here.
    out.resize(out.size() - 1);
    return out;
}

class TestKey {
public:
    TestKey()
    {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium could not start");
        crypto_sign_keypair(m_public.data(), m_secret.data());
        // The id is random and not derived from the key, so two test keys differ in id as well.
        randombytes_buf(m_id.data(), m_id.size());
    }

    // Rebuilt from secret_text().
    explicit TestKey(std::string_view secret)
    {
        // Exactly 72 bytes are taken: the 8 of the id, then the 64 of the secret key, in the order
        // secret_text() writes them.
        if (sodium_init() < 0 || secret.size() != m_id.size() + m_secret.size())
            throw std::runtime_error("not a test key");
        std::copy_n(secret.begin(), m_id.size(), m_id.begin());
        std::copy_n(secret.begin() + m_id.size(), m_secret.size(), m_secret.begin());
        // A libsodium Ed25519 secret key carries its public key in its second half, so the text
        // need not hold it separately.
        crypto_sign_ed25519_sk_to_pk(m_public.data(), m_secret.data());
    }

    // Raw bytes that may include NULs, so the text must be passed on with its length.
    std::string secret_text() const
    {
        return std::string(reinterpret_cast<const char*>(m_id.data()), m_id.size()) +
               std::string(reinterpret_cast<const char*>(m_secret.data()), m_secret.size());
    }

    // The public key as the configuration holds it: base64 of the whole key file.
    std::string public_key() const
    {
        // 2 letters, 8 id bytes and 32 key bytes make 42 bytes, which is 56 base64 characters
        // without padding.
        std::string line = "Ed" + id_bytes() + std::string(reinterpret_cast<const char*>(m_public.data()), m_public.size());
        return base64("untrusted comment: minisign public key " + id_hex() + "\n" + base64(line) + "\n");
    }

    // A signature as the manifest holds it: base64 of the whole .minisig file. `prehashed` signs the
    // BLAKE2b-512 of the bytes ("ED"), as minisign does by default.
    std::string sign(std::string_view bytes, std::string_view trusted_comment, bool prehashed = true) const
    {
        std::array<unsigned char, crypto_sign_BYTES> sig{};
        if (prehashed) {
            // crypto_generichash is BLAKE2b, and its largest output is the 64 bytes that the
            // prehashed form signs in place of the package.
            unsigned char digest[crypto_generichash_BYTES_MAX];
            crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                               bytes.size(), nullptr, 0);
            crypto_sign_detached(sig.data(), nullptr, digest, sizeof digest, m_secret.data());
        } else {
            crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()),
                                 bytes.size(), m_secret.data());
        }
        std::string sig_bytes(reinterpret_cast<const char*>(sig.data()), sig.size());
        // The two letters tell the verifier which form was signed. With 8 id bytes and 64
        // signature bytes the line is 74 bytes, or 100 base64 characters.
        std::string line = std::string(prehashed ? "ED" : "Ed") + id_bytes() + sig_bytes;
        // The second signature covers the first one followed by the trusted comment, so neither
        // the comment nor its pairing with this package can be changed without breaking it.
        std::string comment_signed = sig_bytes + std::string(trusted_comment);
        std::array<unsigned char, crypto_sign_BYTES> global{};
        crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(comment_signed.data()),
                             comment_signed.size(), m_secret.data());
        std::string file = "untrusted comment: signature from minisign secret key\n" + base64(line) +
                           "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
                           base64(std::string_view(reinterpret_cast<const char*>(global.data()), global.size())) + "\n";
        return base64(file);
    }

    std::string id_bytes() const { return std::string(reinterpret_cast<const char*>(m_id.data()), m_id.size()); }

private:
    std::string id_hex() const
    {
        static constexpr char HEX[] = "0123456789ABCDEF";
        std::string out;
        // Runs from the last byte to the first, printing the id as a little-endian number: bytes
        // 01 02 up to 08 give 0807060504030201.
        for (int i = 7; i >= 0; --i) {
            out += HEX[m_id[i] >> 4];
            out += HEX[m_id[i] & 15];
        }
        return out;
    }

    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
    std::array<std::uint8_t, 8> m_id{};
};

} // namespace ombrix::updater::testing
