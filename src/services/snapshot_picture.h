#pragma once

// The small, blurred picture of a view that the chrome paints in its place while the stage is covered: a
// whole-number reduction to about 320 pixels wide, three 7-tap box blurs, a 24-bit BMP file as a data URL.

#include "platform/picture.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// Pixels of blue, green, red, rows top to bottom.
struct BgrImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> bgr;
    bool operator==(const BgrImage&) const = default;
};

// The reduction factor for a picture of w × h pixels.
std::uint32_t shrink_factor(std::uint32_t width, std::uint32_t height);

// Each output pixel the whole-number average of ⌈F/2⌉² source pixels, every second one of its F × F block.
BgrImage shrink_picture(const platform::RgbaPicture& picture);

// Three times a horizontal then a vertical box filter of 7 taps, the edge pixel repeated beyond the edge.
void blur_picture(BgrImage& image);

// A 24-bit BMP file, rows bottom up, each padded to 4 bytes.
std::string bmp_file(const BgrImage& image);

// The standard alphabet, with padding.
std::string base64(std::string_view bytes);

// "data:image/bmp;base64,…" of the shrunk and blurred picture; none below 2 × 2 pixels.
std::optional<std::string> snapshot_data_url(const platform::RgbaPicture& picture);

} // namespace ombrix
