#include "shell/badge_picture.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrix {
namespace {

using platform::RgbaPicture;

// The golden pictures live in testdata/; OMBRIX_UPDATE_GOLDEN=1 writes them anew instead of comparing.
std::filesystem::path golden_path(std::string_view name)
{
    return std::filesystem::path(OMBRIX_SHELL_TESTDATA) / name;
}

bool write_png(const std::filesystem::path& path, const RgbaPicture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr) != 0;
}

std::optional<RgbaPicture> read_png(const std::filesystem::path& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    RgbaPicture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr))
        return std::nullopt;
    return picture;
}

void expect_golden(const RgbaPicture& picture, std::string_view name)
{
    auto path = golden_path(name);
    if (const char* update = std::getenv("OMBRIX_UPDATE_GOLDEN"); update && std::string_view(update) == "1") {
        ASSERT_TRUE(write_png(path, picture)) << path;
        return;
    }
    auto golden = read_png(path);
    ASSERT_TRUE(golden) << "cannot read " << path;
    ASSERT_EQ(golden->width, picture.width) << name;
    ASSERT_EQ(golden->height, picture.height) << name;
    for (std::size_t i = 0; i < picture.rgba.size(); ++i) {
        std::size_t pixel = i / 4;
        ASSERT_EQ(golden->rgba[i], picture.rgba[i])
            << name << ": pixel (" << pixel % picture.width << ", " << pixel / picture.width << "), channel " << i % 4;
    }
}

std::array<std::uint8_t, 4> at(const RgbaPicture& p, std::uint32_t x, std::uint32_t y)
{
    const auto* px = &p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
    return {px[0], px[1], px[2], px[3]};
}

RgbaPicture paint(int badge)
{
    auto text = badge_text(badge);
    return paint_overlay(text.glyphs, text.cell);
}

TEST(OverlayBadge, GoldenPictures)
{
    expect_golden(paint(7), "overlay-7.png");
    expect_golden(paint(10), "overlay-9plus.png");
    expect_golden(paint(0), "overlay-disc.png");
}

TEST(OverlayBadge, GlyphsAndCellSizes)
{
    EXPECT_EQ(badge_text(0).glyphs, (std::vector<std::size_t>{}));
    EXPECT_EQ(badge_text(1).glyphs, (std::vector<std::size_t>{1}));
    EXPECT_EQ(badge_text(1).cell, 20);
    EXPECT_EQ(badge_text(9).glyphs, (std::vector<std::size_t>{9}));
    EXPECT_EQ(badge_text(10).glyphs, (std::vector<std::size_t>{9, PLUS_GLYPH}));
    EXPECT_EQ(badge_text(10).cell, 12);
}

TEST(OverlayBadge, DiscWithAnAntialiasedEdge)
{
    auto disc = paint(0);
    ASSERT_EQ(disc.rgba.size(), 32u * 32 * 4);
    std::array<std::uint8_t, 4> red = {240, 62, 82, 255};
    EXPECT_EQ(at(disc, 16, 16), red);
    EXPECT_EQ(at(disc, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    // On the edge some of a pixel's samples fall outside the disc.
    auto edge = at(disc, 0, 12);
    EXPECT_GT(edge[3], 0);
    EXPECT_LT(edge[3], 255);
    EXPECT_EQ((std::array<std::uint8_t, 3>{edge[0], edge[1], edge[2]}), (std::array<std::uint8_t, 3>{240, 62, 82}));

    // A digit is 3 by 5 cells of 20 grid units: 15 by 25 pixels, every cell's inside pixels white.
    auto seven = paint(7);
    std::array<std::uint8_t, 4> white = {255, 255, 255, 255};
    EXPECT_EQ(at(seven, 9, 4), white);   // top row, left column: the grid's (36, 16)
    EXPECT_EQ(at(seven, 22, 4), white);  // top row, right column
    EXPECT_EQ(at(seven, 9, 9), red);     // second row, left column is dark in a 7
    EXPECT_EQ(at(seven, 16, 26), white); // bottom row, middle column
    EXPECT_EQ(at(seven, 16, 2), red);    // above the glyph
}

TEST(AttentionDot, GoldenOnASixteenPixelIcon)
{
    RgbaPicture base{16, 16, {}};
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            auto shade = static_cast<std::uint8_t>(60 + 8 * x);
            base.rgba.insert(base.rgba.end(), {30, shade, 200, 255});
        }
    auto dotted = paint_attention_dot(base);
    expect_golden(dotted, "dot-16.png");

    // Radius 3.52 centred at (11.98, 4.02), a clear ring out to 4.48, the rest untouched.
    EXPECT_EQ(at(dotted, 12, 4), (std::array<std::uint8_t, 4>{240, 62, 82, 255}));
    EXPECT_EQ(at(dotted, 13, 5), (std::array<std::uint8_t, 4>{240, 62, 82, 255}));
    EXPECT_EQ(at(dotted, 12, 8)[3], 0) << "3.98 from the centre: the ring";
    EXPECT_EQ(at(dotted, 8, 4)[3], 0);
    EXPECT_EQ(at(dotted, 12, 9), at(base, 12, 9)) << "4.98 from the centre";
    EXPECT_EQ(at(dotted, 0, 15), at(base, 0, 15));
    // Near the dot's edge its colour is laid over the icon's in part.
    auto edge = at(dotted, 9, 3);
    double a = 3.52 + 0.5 - std::hypot(9 - 11.98, 3 - 4.02);
    ASSERT_LT(a, 0.9);
    EXPECT_EQ(edge[0], static_cast<std::uint8_t>(30 * (1 - a) + a * 240));
    EXPECT_EQ(edge[1], static_cast<std::uint8_t>(132 * (1 - a) + a * 62));
    EXPECT_EQ(edge[3], 255);
}

TEST(AttentionDot, TransparentIconsGetAnOpaqueDotAndBrokenOnesStayAsTheyAre)
{
    RgbaPicture clear{32, 32, std::vector<std::uint8_t>(32 * 32 * 4, 0)};
    auto dotted = paint_attention_dot(clear);
    // d = 7.04, centre (24.46, 7.54).
    EXPECT_EQ(at(dotted, 24, 8), (std::array<std::uint8_t, 4>{240, 62, 82, 255}));
    EXPECT_EQ(at(dotted, 4, 28), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    RgbaPicture short_of_pixels{16, 16, std::vector<std::uint8_t>(10, 7)};
    EXPECT_EQ(paint_attention_dot(short_of_pixels), short_of_pixels);
}

} // namespace
} // namespace ombrix
