/*
 * Builds extension packages in memory so that tests can bend one part at a time. make_zip writes
 * its items to a temporary archive and hands back the bytes; make_crx puts a CRX3 header before
 * such bytes, its protobuf fields assembled by hand from varint, bytes_field and le32. The
 * signatures come from sign, by default with the RSA key that keys() shares across the process.
 * CrxOptions changes a single ingredient, such as the declared key or the signed archive, while
 * the remaining parts stay consistent.
 */
#pragma once

// For the extension tests only: ZIP archives written by libzip and CRX3 packages signed with keys made
// here, so that no package is checked in.

#include <zip.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ombrix::extensions::testing {

struct ZipItem {
    std::string name;
    std::string data;
    std::optional<std::uint32_t> unix_mode; // none: made on MS-DOS
    std::int32_t method = ZIP_CM_DEFLATE;
    bool cp437_name = false;
    bool encrypted = false;
};

// A file that can't be opened gives an empty string, the same answer as an empty file.
inline std::string read_bytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_bytes(const std::filesystem::path& p, std::string_view bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string make_zip(const std::vector<ZipItem>& items)
{
    char path_template[] = "/tmp/ombrix-zip-XXXXXX";
    int fd = ::mkstemp(path_template);
    EXPECT_GE(fd, 0);
    ::close(fd);
    int error = 0;
    // mkstemp has already left an empty file under this name, so ZIP_TRUNCATE tells libzip to
    // disregard what is there rather than read it as an archive.
    zip_t* za = zip_open(path_template, ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(za, nullptr);
    for (const auto& item : items) {
        zip_flags_t flags = item.cp437_name ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
        zip_int64_t index;
        // A trailing slash makes the item a folder entry; its data and method are then unused.
        if (item.name.ends_with('/')) {
            index = zip_dir_add(za, item.name.c_str(), flags);
        } else {
            // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close,
            // so the items must stay alive and unchanged until then.
            zip_source_t* src = zip_source_buffer(za, item.data.data(), item.data.size(), 0);
            index = zip_file_add(za, item.name.c_str(), src, flags);
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), item.method, 0);
        }
        EXPECT_GE(index, 0) << item.name << ": " << zip_strerror(za);
        auto i = static_cast<zip_uint64_t>(index);
        // The upper 16 bits of the external attributes hold the Unix mode: 0x81A4, a regular file
        // with 0644, is stored as 0x81A40000.
        if (item.unix_mode)
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, *item.unix_mode << 16);
        else
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_DOS, 0);
        if (item.encrypted) {
            EXPECT_EQ(zip_file_set_encryption(za, i, ZIP_EM_AES_128, "secret"), 0);
        }
    }
    EXPECT_EQ(zip_close(za), 0);
    auto bytes = read_bytes(path_template);
    std::filesystem::remove(path_template);
    return bytes;
}

// The text in `more` lands right behind the version's closing quote, so it has to begin with a
// comma, as in ,"permissions":[]. Nothing is escaped.
inline std::string manifest_json(std::string_view name = "Tab Tidy", std::string_view version = "1.0",
                                 std::string_view more = "")
{
    return "{\"manifest_version\":3,\"name\":\"" + std::string(name) + "\",\"version\":\"" + std::string(version) +
           "\"" + std::string(more) + "}";
}

// EVP_PKEY has its own reference count and can't be freed with delete, so the shared pointer needs
// this deleter.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::shared_ptr<EVP_PKEY>;

inline Key rsa_key()
{
    return Key(EVP_RSA_gen(2048), KeyFree{});
}
inline Key ec_key()
{
    return Key(EVP_EC_gen("P-256"), KeyFree{});
}

// The keys a test process signs with, made once: key generation is the slow part.
struct Keys {
    Key rsa = rsa_key();
    Key other_rsa = rsa_key();
    Key ec = ec_key();
};
inline const Keys& keys()
{
    static const Keys k;
    return k;
}

inline std::string spki(const Key& key)
{
    unsigned char* der = nullptr;
    // With `der` null, OpenSSL allocates the buffer itself, which is why it is released with
    // OPENSSL_free below.
    int n = i2d_PUBKEY(key.get(), &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return out;
}

inline std::string sign(const Key& key, std::string_view message)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EXPECT_EQ(EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()), 1);
    std::size_t size = 0;
    // The call without a buffer yields the largest size the signature can have, not necessarily
    // its final one.
    EXPECT_EQ(EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size()),
              1);
    std::string sig(size, '\0');
    EXPECT_EQ(EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &size,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()),
              1);
    // An ECDSA signature is DER and varies in length, so it may end up shorter than the room made
    // for it.
    sig.resize(size);
    return sig;
}

// Seven bits per byte, lowest first, the top bit set while more follow: 300 becomes AC 02. The do
// loop makes zero a single 00 byte.
inline std::string varint(std::uint64_t v)
{
    std::string out;
    do {
        auto b = static_cast<char>(v & 0x7F);
        v >>= 7;
        if (v)
            b = static_cast<char>(b | 0x80);
        out += b;
    } while (v);
    return out;
}

// Wire type 2 means length-delimited: field 1 has the tag 1 << 3 | 2 = 0x0A, and 16 bytes of
// content then give 0A 10 and the content.
inline std::string bytes_field(std::uint64_t number, std::string_view bytes)
{
    return varint(number << 3 | 2) + varint(bytes.size()) + std::string(bytes);
}

// Shifting byte by byte keeps the result independent of the host's byte order: 3 becomes 03 00 00
// 00.
inline std::string le32(std::uint32_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// The first 16 bytes of the key's SHA-256, the id a package signed by it carries.
inline std::string id_bytes(const Key& key)
{
    auto der = spki(key);
    unsigned char digest[32];
    EVP_Digest(der.data(), der.size(), digest, nullptr, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), 16);
}

struct CrxOptions {
    // The key that signs the RSA proof; the proof names `declared` (the signer when none).
    Key signer = keys().rsa;
    Key declared = nullptr;
    bool ecdsa_proof = false;
    std::optional<std::string> crx_id; // none: the signer's
    // Signed over this archive instead of the one the package holds.
    std::optional<std::string> signed_archive;
    std::uint32_t version = 3;
};

inline std::string make_crx(const std::string& archive, const CrxOptions& o = {})
{
    std::string signed_data = bytes_field(1, o.crx_id ? *o.crx_id : id_bytes(o.signer));
    // The explicit length of 16 keeps the terminating zero byte, which belongs to the signed text.
    // With a 16-byte id, signed_data is 18 bytes long, so its length is written as 12 00 00 00.
    std::string message = std::string("CRX3 SignedData\0", 16) + le32(static_cast<std::uint32_t>(signed_data.size())) +
                          signed_data + (o.signed_archive ? *o.signed_archive : archive);
    Key declared = o.declared ? o.declared : o.signer;
    // The proof pairs the declared key with a signature by the signer, so the two disagree once a
    // test sets a different `declared`.
    std::string header = bytes_field(2, bytes_field(1, spki(declared)) + bytes_field(2, sign(o.signer, message)));
    if (o.ecdsa_proof)
        header += bytes_field(3, bytes_field(1, spki(keys().ec)) + bytes_field(2, sign(keys().ec, message)));
    // The same signed_data that went into the message has to be stored here, or the signatures
    // would cover something else. The tag is 80002, written as 82 F1 04.
    header += bytes_field(10000, signed_data);
    return "Cr24" + le32(o.version) + le32(static_cast<std::uint32_t>(header.size())) + header + archive;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder()
    {
        char t[] = "/tmp/ombrix-ext-XXXXXX";
        m_path = ::mkdtemp(t);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace ombrix::extensions::testing
