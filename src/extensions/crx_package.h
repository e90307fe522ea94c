#pragma once

// A CRX3 package as read from memory: its header checked in bounds and its signatures verified against the
// archive that follows, which is what the package's identity rests on.

#include <expected>
#include <string>
#include <string_view>

namespace ombrix::extensions {

struct CrxPackage {
    // The ZIP archive behind the header; a view into the package's bytes.
    std::string_view archive;
    // The verified identity: 32 lower-case hexadecimal digits.
    std::string crx_id;
};

// 16 bytes as 32 lower-case hexadecimal digits, in byte order.
std::string hex_id(std::string_view sixteen_bytes);

// The first 16 bytes of the SHA-256 of `bytes`, as hex_id writes them.
std::string sha256_id(std::string_view bytes);

// Checks the magic, the format version and the header's bounds, then that every RSA and ECDSA proof in
// the header verifies over the signed data and the archive, and that one RSA key is the one the signed
// data names. Answers one of the install's sentences otherwise.
std::expected<CrxPackage, std::string> open_crx(std::string_view file);

} // namespace ombrix::extensions
