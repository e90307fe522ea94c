#include "shell/badge_picture.h"

#include <algorithm>
#include <cmath>

namespace ombrix {

namespace {

constexpr int GRID = 128;
constexpr int SAMPLES = 4;
constexpr double DISC_RADIUS = 64.0;

bool sample_lit(std::span<const std::size_t> glyphs, int cell, int top, int left, int x, int y)
{
    if (y < top || x < left)
        return false;
    int row = (y - top) / cell;
    int col = (x - left) / cell;
    if (row > 4 || col % 4 == 3 || static_cast<std::size_t>(col / 4) >= glyphs.size())
        return false;
    return (DIGIT_FONT[glyphs[col / 4]][row] & (4 >> (col % 4))) != 0;
}

} // namespace

BadgeText badge_text(int badge)
{
    if (badge >= 10)
        return {{9, PLUS_GLYPH}, 12};
    if (badge >= 1)
        return {{static_cast<std::size_t>(badge)}, 20};
    return {{}, 20};
}

platform::RgbaPicture paint_overlay(std::span<const std::size_t> glyphs, int cell)
{
    platform::RgbaPicture picture{OVERLAY_SIZE, OVERLAY_SIZE, std::vector<std::uint8_t>(OVERLAY_SIZE * OVERLAY_SIZE * 4, 0)};
    int g = static_cast<int>(glyphs.size());
    int width = g == 0 ? 0 : 4 * g - 1;
    int top = (GRID - 5 * cell) / 2;
    int left = (GRID - width * cell) / 2;
    for (int py = 0; py < static_cast<int>(OVERLAY_SIZE); ++py) {
        for (int px = 0; px < static_cast<int>(OVERLAY_SIZE); ++px) {
            int inside = 0, lit = 0;
            for (int sy = 0; sy < SAMPLES; ++sy) {
                for (int sx = 0; sx < SAMPLES; ++sx) {
                    int x = SAMPLES * px + sx, y = SAMPLES * py + sy;
                    double dx = x + 0.5 - GRID / 2, dy = y + 0.5 - GRID / 2;
                    if (std::hypot(dx, dy) > DISC_RADIUS)
                        continue;
                    ++inside;
                    if (sample_lit(glyphs, cell, top, left, x, y))
                        ++lit;
                }
            }
            if (inside == 0)
                continue;
            int unlit = inside - lit;
            auto* p = &picture.rgba[(static_cast<std::size_t>(py) * OVERLAY_SIZE + px) * 4];
            p[0] = static_cast<std::uint8_t>((BADGE_RED * unlit + 255 * lit) / inside);
            p[1] = static_cast<std::uint8_t>((BADGE_GREEN * unlit + 255 * lit) / inside);
            p[2] = static_cast<std::uint8_t>((BADGE_BLUE * unlit + 255 * lit) / inside);
            p[3] = static_cast<std::uint8_t>(255 * inside / (SAMPLES * SAMPLES));
        }
    }
    return picture;
}

platform::RgbaPicture paint_attention_dot(const platform::RgbaPicture& base)
{
    platform::RgbaPicture picture = base;
    if (base.rgba.size() != static_cast<std::size_t>(base.width) * base.height * 4)
        return picture;
    double w = base.width, h = base.height;
    double d = 0.22 * std::min(w, h);
    double cx = w - d - 0.5, cy = d + 0.5;
    double ring = d + 0.06 * w;
    constexpr std::array<double, 3> DOT = {BADGE_RED, BADGE_GREEN, BADGE_BLUE};
    for (std::uint32_t y = 0; y < base.height; ++y) {
        for (std::uint32_t x = 0; x < base.width; ++x) {
            double dist = std::hypot(x - cx, y - cy);
            auto* p = &picture.rgba[(static_cast<std::size_t>(y) * base.width + x) * 4];
            if (dist <= d) {
                double a = std::clamp(d + 0.5 - dist, 0.0, 1.0);
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>(std::clamp(p[c] * (1 - a) + a * DOT[c], 0.0, 255.0));
                auto alpha = static_cast<std::uint8_t>(std::clamp(a * 255, 0.0, 255.0));
                p[3] = std::max(p[3], alpha);
            } else if (dist <= ring) {
                p[3] = 0;
            }
        }
    }
    return picture;
}

} // namespace ombrix
