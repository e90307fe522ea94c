#pragma once

// The default icon of the program's windows, carried in the program and decoded at start.

#include "chrome/asset_table.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::chrome {

struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba; // width * height pixels, 4 bytes each, rows top to bottom
};

// The program's own icon.
std::expected<WindowIcon, std::string> window_icon();

// Decodes a PNG to RGBA pixels; a picture without colour is refused with "monochrome icons are not supported".
std::expected<WindowIcon, std::string> decode_icon_png(std::string_view png);

// The icon files, packed like the chrome's assets (32 by 32 pixels, the desktop's large-icon size); defined
// by a generated table.
std::span<const AssetEntry> window_icon_files();

} // namespace ombrix::chrome
