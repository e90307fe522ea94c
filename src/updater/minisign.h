#pragma once

// minisign signatures: the key id that ties a signature to its key, and the check of a signature made
// over a package, with its trusted comment. Keys and signatures arrive as the base64 text of the whole
// minisign file (a comment line, then the key or signature lines).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::updater {

using KeyId = std::array<std::uint8_t, 8>;

// The 8 bytes after the algorithm tag of the second line of the decoded text; none when the text is not
// base64 of UTF-8 text or that line is too short.
std::optional<KeyId> minisign_key_id(std::string_view text);

// Why a signature was not accepted; `text` says it for the log.
struct SignatureProblem {
    std::string text;
};

// Checks `signature` (base64 of a .minisig file) over `bytes` with `public_key` (base64 of a .pub file):
// both "Ed" (the bytes themselves) and "ED" (their BLAKE2b-512) signatures, and the global signature over
// the signature and its trusted comment. Answers the trusted comment.
std::expected<std::string, SignatureProblem> verify_minisign(std::string_view public_key, std::string_view signature,
                                                             std::string_view bytes);

// Base64 in the standard alphabet, with padding; none for anything else. White space is not skipped.
std::optional<std::string> decode_base64(std::string_view text);

} // namespace ombrix::updater
