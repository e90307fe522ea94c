/*
 * Splits a package held in memory into header and archive and derives its identity from signatures
 * that were checked. open_crx tests the magic, the version and the lengths in that order, so no
 * read leaves the input, and passes both views to verified_crx_id. That function hashes the signed
 * data with the archive once and checks the proofs against that digest. No bytes are copied for
 * the archive, so the input must outlive the result.
 */
#include "extensions/crx_package.h"

#include "extensions/install_texts.h"
#include "extensions/proto_fields.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ombrix::extensions {

namespace {

constexpr std::string_view MAGIC = "Cr24";
constexpr std::uint32_t FORMAT_VERSION = 3;
// Four bytes each for the magic, the version and the header's length.
constexpr std::size_t FIXED_HEADER = 12;

constexpr std::uint64_t FIELD_SHA256_WITH_RSA = 2;
constexpr std::uint64_t FIELD_SHA256_WITH_ECDSA = 3;
constexpr std::uint64_t FIELD_SIGNED_HEADER_DATA = 10000;
// Field numbers count within their own message, so 1 is the id inside the signed data and the
// public key inside a proof.
constexpr std::uint64_t FIELD_CRX_ID = 1;
constexpr std::uint64_t FIELD_PUBLIC_KEY = 1;
constexpr std::uint64_t FIELD_SIGNATURE = 2;
constexpr std::size_t CRX_ID_BYTES = 16;

// The signed message starts with this text and its terminating zero byte.
constexpr std::string_view SIGNATURE_CONTEXT{"CRX3 SignedData\0", 16};

// Lowest byte first: 2C 01 00 00 reads as 300. The cast keeps a byte above 127 from being
// sign-extended over the others. The caller must make sure that four bytes exist at `at`.
std::uint32_t read_le32(std::string_view bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// The SHA-256 of what every proof signs. Hashed once, so that a header of many proofs costs one pass over
// the archive, not one per proof.
std::optional<Digest> signed_message_digest(std::string_view signed_data, std::string_view archive)
{
    std::array<unsigned char, 4> length{};
    auto n = static_cast<std::uint32_t>(signed_data.size());
    // The length goes in lowest byte first, the same order read_le32 reads.
    for (std::size_t i = 0; i < 4; ++i)
        length[i] = static_cast<unsigned char>(n >> (8 * i));
    struct MdCtxFree {
        void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
    };
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    Digest digest{};
    unsigned int size = 0;
    // The order is part of what was signed: context, length, signed data, archive. Swapping two of
    // them would make valid packages fail.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), SIGNATURE_CONTEXT.data(), SIGNATURE_CONTEXT.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), length.data(), length.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), signed_data.data(), signed_data.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), archive.data(), archive.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
        return std::nullopt;
    return digest;
}

// A SubjectPublicKeyInfo of the given kind, read whole (nothing may follow the DER).
std::unique_ptr<EVP_PKEY, PkeyFree> read_public_key(std::string_view der, int kind)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_PUBKEY moves `p` past what it parsed, so comparing it with the end reveals trailing
    // bytes.
    std::unique_ptr<EVP_PKEY, PkeyFree> key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    if (!key || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size() ||
        EVP_PKEY_base_id(key.get()) != kind)
        return nullptr;
    return key;
}

bool proof_verifies(EVP_PKEY* key, std::string_view signature, const Digest& digest)
{
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1)
        return false;
    // Only 1 means a match; a mismatch gives 0 and an error can be negative, so a plain truth test
    // would accept errors.
    return EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                           digest.data(), digest.size()) == 1;
}

// The crx id when every proof verifies and one RSA key is the one the signed data names.
std::optional<std::string> verified_crx_id(std::string_view header, std::string_view archive)
{
    auto fields = length_delimited_fields(header);
    if (!fields.whole)
        return std::nullopt;
    std::optional<std::string_view> signed_data;
    // The first signed data field counts; later ones are ignored.
    for (const auto& f : fields.fields)
        if (f.number == FIELD_SIGNED_HEADER_DATA && !signed_data)
            signed_data = f.bytes;
    if (!signed_data)
        return std::nullopt;
    auto crx_id = find_proto_field(*signed_data, FIELD_CRX_ID);
    if (!crx_id || crx_id->size() != CRX_ID_BYTES)
        return std::nullopt;
    // Comes after the cheap checks, since it reads the whole archive.
    auto digest = signed_message_digest(*signed_data, archive);
    if (!digest)
        return std::nullopt;
    std::string id = hex_id(*crx_id);
    bool named_key = false;
    // One bad proof rejects the package even if others verify. Fields with other numbers are
    // passed over.
    for (const auto& f : fields.fields) {
        if (f.number != FIELD_SHA256_WITH_RSA && f.number != FIELD_SHA256_WITH_ECDSA)
            continue;
        auto proof = length_delimited_fields(f.bytes);
        if (!proof.whole)
            return std::nullopt;
        auto der = find_proto_field(f.bytes, FIELD_PUBLIC_KEY);
        auto signature = find_proto_field(f.bytes, FIELD_SIGNATURE);
        if (!der || !signature || signature->empty())
            return std::nullopt;
        bool rsa = f.number == FIELD_SHA256_WITH_RSA;
        auto key = read_public_key(*der, rsa ? EVP_PKEY_RSA : EVP_PKEY_EC);
        if (!key || !proof_verifies(key.get(), *signature, *digest))
            return std::nullopt;
        // An ECDSA proof has to verify but can't supply the identity. The id must equal the
        // shortened hash of an RSA key that has just verified.
        if (rsa && sha256_id(*der) == id)
            named_key = true;
    }
    // A header without any proof also ends here.
    if (!named_key)
        return std::nullopt;
    return id;
}

} // namespace

std::string hex_id(std::string_view sixteen_bytes)
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(sixteen_bytes.size() * 2);
    for (char c : sixteen_bytes) {
        // Without the cast a byte above 127 could give a negative index into HEX where char is
        // signed.
        auto b = static_cast<std::uint8_t>(c);
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}

std::string sha256_id(std::string_view bytes)
{
    Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    // Keeps 16 of the digest's 32 bytes, the length of the id it is compared with.
    return hex_id(std::string_view(reinterpret_cast<const char*>(digest.data()), CRX_ID_BYTES));
}

std::expected<CrxPackage, std::string> open_crx(std::string_view file)
{
    if (file.size() < 4 || file.substr(0, 4) != MAGIC)
        return std::unexpected(std::string(NOT_A_CRX));
    // The version is judged before the rest of the header, so a file in another format is reported
    // as such and not as damaged. Files of 4 to 7 bytes get this answer too.
    if (file.size() < 8 || read_le32(file, 4) != FORMAT_VERSION)
        return std::unexpected(std::string(CRX_VERSION));
    if (file.size() < FIXED_HEADER)
        return std::unexpected(std::string(CRX_DAMAGED));
    std::uint64_t header_length = read_le32(file, 8);
    // The sum is made in 64 bits. In 32 bits a length of 0xFFFFFFFF plus 12 would wrap to 11 and
    // pass. A header that reaches exactly to the end is allowed and leaves an empty archive.
    if (FIXED_HEADER + header_length > file.size())
        return std::unexpected(std::string(CRX_DAMAGED));
    auto header = file.substr(FIXED_HEADER, static_cast<std::size_t>(header_length));
    auto archive = file.substr(FIXED_HEADER + static_cast<std::size_t>(header_length));
    auto id = verified_crx_id(header, archive);
    if (!id)
        return std::unexpected(std::string(BAD_SIGNATURE));
    return CrxPackage{archive, std::move(*id)};
}

} // namespace ombrix::extensions
