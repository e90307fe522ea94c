/*
 * Checks the icon decoder with the program's own icon, with small pictures made by encode_png()
 * and with bytes that are no PNG, then checks that the application context builds with its icon,
 * tables and version.
 */
#include "chrome/app_context.h"
#include "chrome/window_icon.h"

#include <gtest/gtest.h>
#include <png.h>

namespace ombrix::chrome {
namespace {

std::string encode_png(std::uint32_t format, std::uint32_t width, std::uint32_t height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image), 0x80);
    png_alloc_size_t size = 0;
    // Without a buffer, libpng only reports the size needed. The second call writes into a string
    // of that size, and resize() then trims it to the bytes written.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

TEST(WindowIcon, TheProgramsIconDecodesToLargeIconRgba)
{
    auto icon = window_icon();
    ASSERT_TRUE(icon) << icon.error();
    EXPECT_EQ(icon->width, 32u);
    EXPECT_EQ(icon->height, 32u);
    ASSERT_EQ(icon->rgba.size(), 32u * 32u * 4u);
    // The rounded corners are see-through; the middle is not.
    EXPECT_EQ(icon->rgba[3], 0u);
    // The pixel in row 16, column 16 starts at byte (16 * 32 + 16) * 4 = 2112; its alpha is three
    // bytes further.
    EXPECT_EQ(icon->rgba[(16 * 32 + 16) * 4 + 3], 255u);
}

TEST(WindowIcon, DecodesColourPicturesAndRefusesOthers)
{
    struct Case {
        std::string png;
        std::string error; // empty: decodes
    };
    // The gray picture with alpha shows that a second channel does not count as colour. The sizes
    // are not square for the accepted ones, so swapped dimensions would not go unseen in the
    // picture itself.
    std::vector<Case> cases{
        {encode_png(PNG_FORMAT_RGB, 3, 2), ""},
        {encode_png(PNG_FORMAT_RGBA, 2, 5), ""},
        {encode_png(PNG_FORMAT_GRAY, 4, 4), "monochrome icons are not supported"},
        {encode_png(PNG_FORMAT_GA, 4, 4), "monochrome icons are not supported"},
    };
    for (const auto& c : cases) {
        auto icon = decode_icon_png(c.png);
        if (c.error.empty()) {
            ASSERT_TRUE(icon) << icon.error();
            // The RGB case holds 3 * 2 * 3 = 18 bytes of samples but decodes to 24, because the
            // output has an alpha byte for each pixel.
            EXPECT_EQ(icon->rgba.size(), std::size_t{icon->width} * icon->height * 4);
        } else {
            ASSERT_FALSE(icon);
            EXPECT_EQ(icon.error(), c.error);
        }
    }
    auto garbage = decode_icon_png("not a picture");
    ASSERT_FALSE(garbage);
    EXPECT_TRUE(garbage.error().starts_with("the icon is not a PNG picture")) << garbage.error();
}

TEST(AppContext, BuildsWithTheProgramsIconAndTables)
{
    auto context = build_app_context();
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(context->window_icon.width, 32u);
    EXPECT_FALSE(context->assets.empty());
    EXPECT_FALSE(context->allow_list.empty());
    // The version is spelled out here, so these two expectations must follow a change of the
    // program's version.
    EXPECT_EQ(context->version_text, "0.1.0");
    EXPECT_EQ(context->version, (AppVersion{0, 1, 0}));
}

} // namespace
} // namespace ombrix::chrome
