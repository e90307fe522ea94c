/*
 * Turns a salt and a password into the stored verifier text, and checks a password by making that
 * text again. Making and checking share `hash_lock_password`, so they cannot drift apart.
 */
#include "lock/lock_verifier.h"

#include "base/uuid.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace ombrix::lock {

std::string hash_lock_password(std::string_view salt, std::string_view password)
{
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The zero byte marks where the salt ends: without it, salt "ab" with password "c" would
        // hash like "a" with "bc".
        const unsigned char zero = 0;
        unsigned int length = 0;
        // Without a digest context nothing can be checked or made: a broken process, not a user's error.
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
            EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) != 1 || EVP_DigestUpdate(ctx.get(), &zero, 1) != 1 ||
            EVP_DigestUpdate(ctx.get(), password.data(), password.size()) != 1 ||
            EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
            std::abort();
    }
    // Each round overwrites the digest it has just read, so the rounds can only run one after
    // another.
    for (std::size_t i = 0; i < LOCK_HASH_ROUNDS; ++i)
        SHA256(digest.data(), digest.size(), digest.data());

    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(salt.size() + 1 + 2 * digest.size());
    out.append(salt);
    out.push_back('$');
    // High half first: the byte 0x9d becomes "9d".
    for (unsigned char b : digest) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 0x0f]);
    }
    OPENSSL_cleanse(digest.data(), digest.size());
    return out;
}

bool check_lock_password(std::string_view stored, std::string_view password)
{
    auto dollar = stored.find('$');
    if (dollar == std::string_view::npos)
        return false;
    // The length test comes first because the comparison reads `made.size()` bytes: for a stored
    // "$" the salt is empty and `made` has 65 characters, so comparing would read past the end.
    std::string made = hash_lock_password(stored.substr(0, dollar), password);
    // The lengths are no secret (the salt is stored beside the digest); the bytes are compared in
    // constant time.
    bool same = made.size() == stored.size() && CRYPTO_memcmp(made.data(), stored.data(), made.size()) == 0;
    OPENSSL_cleanse(made.data(), made.size());
    return same;
}

std::string new_lock_verifier(std::string_view password)
{
    return hash_lock_password(new_uuid(), password);
}

} // namespace ombrix::lock
