#pragma once

// The pictures of the unread badges: the red disc with white digits laid over the taskbar button, and the
// red dot painted on the tray icon's picture.

#include "platform/picture.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace ombrix {

inline constexpr std::uint32_t OVERLAY_SIZE = 32;
// The disc's red; the dot uses it too.
inline constexpr std::uint8_t BADGE_RED = 240, BADGE_GREEN = 62, BADGE_BLUE = 82;

// 11 glyphs of 5 rows by 3 columns, rows top to bottom; in a row 4 lights the left column, 2 the middle
// and 1 the right one. Glyph 10 is a plus sign.
inline constexpr std::size_t PLUS_GLYPH = 10;
inline constexpr std::array<std::array<std::uint8_t, 5>, 11> DIGIT_FONT = {{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 2, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
    {0, 2, 7, 2, 0},
}};

// What the overlay shows for a badge value of 0 (the plain disc), 1 to 9 (that digit) or 10 ("9+"):
// the glyphs and the size of one font cell in units of the 128 by 128 sampling grid.
struct BadgeText {
    std::vector<std::size_t> glyphs;
    int cell = 20;
};
BadgeText badge_text(int badge);

// The 32 by 32 overlay: the disc, each pixel sampled 4 by 4, with the glyphs in white.
platform::RgbaPicture paint_overlay(std::span<const std::size_t> glyphs, int cell);

// A copy of `base` with the attention dot in its top-right corner and a clear ring around it.
platform::RgbaPicture paint_attention_dot(const platform::RgbaPicture& base);

} // namespace ombrix
