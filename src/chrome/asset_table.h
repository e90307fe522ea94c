#pragma once

// The chrome's build output as the program carries it. The table itself is generated at build time by the
// asset packer from the chrome's build folder.

#include <cstddef>
#include <span>
#include <string_view>

namespace ombrix::chrome {

struct AssetEntry {
    std::string_view path;      // "/index.html", "/assets/index-<hash>.js", ...
    std::string_view mime_type; // as mime_type_for(path) gives it
    std::string_view stored;    // one Brotli stream; identical files share the same bytes
    std::size_t size;           // the length of the decompressed file
};

// Ordered by path (byte order), each path once.
std::span<const AssetEntry> embedded_assets();

} // namespace ombrix::chrome
