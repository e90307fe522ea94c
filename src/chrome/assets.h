#pragma once

// Serving the chrome's assets by path, the way the window framework answers its own scheme.

#include "chrome/asset_table.h"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::chrome {

inline constexpr std::string_view ENTRY_PAGE_PATH = "/index.html";

struct ServedAsset {
    std::string_view mime_type;
    std::string body;
    // The answer carries the content security policy (entry_page_policy); true for HTML answers.
    bool content_policy = false;
};

enum class ServeFailure {
    not_found, // answer 404
    damaged,   // a stored stream that does not decompress to its recorded size: answer 500 (and it is logged)
};

// `path` is the request's path, beginning with "/"; "/" answers the entry page. No other path falls back to
// it, so a mistyped asset address fails visibly.
std::expected<ServedAsset, ServeFailure> serve(std::string_view path);
std::expected<ServedAsset, ServeFailure> serve(std::span<const AssetEntry> table, std::string_view path);

// The entry of `path` in a table ordered by path, or null.
const AssetEntry* find_asset(std::span<const AssetEntry> table, std::string_view path);

// The file's bytes, or none when its stream is broken or does not give exactly `entry.size` bytes.
std::optional<std::string> decompress_asset(const AssetEntry& entry);

} // namespace ombrix::chrome
