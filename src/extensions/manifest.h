#pragma once

// An extension's manifest.json: reading it, the texts it gives (cleaned), and the checks an install makes
// on a staged folder before it becomes the extension's folder.

#include "base/json.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::extensions {

// manifest.json of `folder` when it is at most 1 MiB and JSON after an optional UTF-8 byte-order mark.
std::optional<json::Value> read_manifest(const std::filesystem::path& folder);
// The same for any file, without the size check.
std::optional<json::Value> read_json_file(const std::filesystem::path& file);

// Control characters (U+0000 to U+001F, U+007F to U+009F) dropped, the first `max` other characters kept,
// then white space trimmed at both ends; none when nothing is left.
std::optional<std::string> clean_manifest_text(std::string_view text, std::size_t max);

// Standard Base64 with padding and zero unused bits; none for anything else.
std::optional<std::string> decode_base64(std::string_view text);

// The identity a manifest `key` gives: for valid Base64 the first 16 bytes of the SHA-256 of what it
// decodes to, in hexadecimal; else the trimmed text. None when the trimmed text is empty or longer than
// 4,096 bytes.
std::optional<std::string> key_identity(std::string_view key);

struct ManifestFacts {
    std::string name;
    std::string version;
    std::optional<std::string> key;
};

// The checks on a staged extension folder, in order: a manifest.json file at the top, readable, of
// manifest version 2 or 3, with a name (its own or the default locale's message) and a version. A package
// (`crx_id` given) is known by its verified id, and a manifest key naming any other id is refused.
std::expected<ManifestFacts, std::string> check_manifest(const std::filesystem::path& staging,
                                                         const std::optional<std::string>& crx_id);

} // namespace ombrix::extensions
