/*
 * Tests each stage of the snapshot on its own: reduction factor, reduction, blur, BMP bytes and
 * base64, then the data URL that chains them. The early tests build small synthetic pictures and
 * compare with numbers worked out by hand. The last test builds its expected URL with bmp_file and
 * base64 themselves, so it leans on the two tests before it that fix their exact output.
 */
#include "services/snapshot_picture.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// The three colours differ, so a swapped channel order shows in the results.
platform::RgbaPicture solid(std::uint32_t w, std::uint32_t h)
{
    platform::RgbaPicture p;
    p.width = w;
    p.height = h;
    p.rgba.assign(std::size_t{w} * h * 4, 0);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
        p.rgba[i * 4] = 10;
        p.rgba[i * 4 + 1] = 20;
        p.rgba[i * 4 + 2] = 30;
        p.rgba[i * 4 + 3] = 255;
    }
    return p;
}

TEST(SnapshotPicture, TheFactorBringsWidePicturesToAbout320Pixels)
{
    struct Case {
        std::uint32_t w, h;
        std::uint32_t factor;
        std::uint32_t out_w, out_h;
    };
    // 1600 / 320 gives 5. With factor 3, 1000 × 700 becomes 333 × 233: the left-over column and
    // row make no output pixel.
    const Case cases[] = {
        {1600, 1000, 5, 320, 200},
        {1000, 700, 3, 333, 233},
        {300, 200, 1, 300, 200},
        // Never more than the height.
        {1600, 2, 2, 800, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shrink_factor(c.w, c.h), c.factor) << c.w;
        auto out = shrink_picture(solid(c.w, c.h));
        EXPECT_EQ(out.width, c.out_w) << c.w;
        EXPECT_EQ(out.height, c.out_h) << c.w;
        // The source is red 10, green 20, blue 30, so the output must start with 30.
        EXPECT_EQ((std::vector<std::uint8_t>(out.bgr.begin(), out.bgr.begin() + 3)), (std::vector<std::uint8_t>{30, 20, 10}))
            << "blue, green, red";
    }
}

TEST(SnapshotPicture, TheReductionAveragesEverySecondPixelOfItsBlock)
{
    // F = 4 on a 1280 × 4 picture: the samples of the first output pixel are columns 0 and 2 of rows 0 and 2.
    auto p = solid(1280, 4);
    auto red = [&](std::size_t row, std::size_t col) -> std::uint8_t& { return p.rgba[(row * 1280 + col) * 4]; };
    red(0, 0) = 100;
    red(0, 2) = 200;
    red(2, 0) = 41;
    red(2, 2) = 0;
    red(1, 1) = 255; // not a sample
    red(3, 3) = 255; // nor this
    auto out = shrink_picture(p);
    ASSERT_EQ(out.width, 320U);
    // Index 2 is the red byte of the first blue-green-red pixel. The sum 341 / 4 is cut to 85;
    // either 255 among the samples would change it.
    EXPECT_EQ(out.bgr[2], (100 + 200 + 41 + 0) / 4);
}

TEST(SnapshotPicture, ThreeSevenTapBlursTakeTheEdgePixelBeyondTheEdge)
{
    struct Case {
        std::size_t lit;
        std::vector<std::uint8_t> blue;
    };
    // One horizontal pass spreads 210 as 30 over seven pixels. Lit at 0, the repeated edge puts
    // the pixel four times into its own window: 4 × 210 / 7 = 120 after that pass. The vertical
    // passes change nothing, since a single row averages seven copies of itself.
    const Case cases[] = {
        {7, {3, 5, 8, 12, 16, 19, 21, 22, 21, 19, 16, 12, 8, 5, 3}},
        {0, {79, 69, 57, 44, 31, 20, 11, 5, 2, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        BgrImage image{15, 1, std::vector<std::uint8_t>(45, 0)};
        image.bgr[c.lit * 3] = 210;
        image.bgr[c.lit * 3 + 1] = 7;
        blur_picture(image);
        for (std::size_t x = 0; x < 15; ++x) {
            EXPECT_EQ(image.bgr[x * 3], c.blue[x]) << c.lit << " at " << x;
            EXPECT_EQ(image.bgr[x * 3 + 2], 0) << "channels stay apart";
        }
    }
}

TEST(SnapshotPicture, TheBmpFileIsByteExact)
{
    BgrImage image{5, 3, {}};
    for (std::uint8_t i = 0; i < 45; ++i)
        image.bgr.push_back(i);
    // The file size 0x66 is 102: 54 bytes of headers (0x36, where the pixels start) and 3 rows of
    // 16. Lengths are passed explicitly because the literals hold null bytes, which would end them
    // early.
    std::string want = std::string("BM") + std::string("\x66\x00\x00\x00", 4) + std::string(4, '\0') +
                       std::string("\x36\x00\x00\x00", 4) + std::string("\x28\x00\x00\x00", 4) +
                       std::string("\x05\x00\x00\x00", 4) + std::string("\x03\x00\x00\x00", 4) +
                       std::string("\x01\x00\x18\x00", 4) + std::string(24, '\0');
    // Bottom row first, 15 bytes padded to 16.
    for (int row : {2, 1, 0}) {
        for (int b = 0; b < 15; ++b)
            want.push_back(static_cast<char>(row * 15 + b));
        want.push_back('\0');
    }
    EXPECT_EQ(bmp_file(image), want);
}

TEST(SnapshotPicture, Base64UsesTheStandardAlphabetWithPadding)
{
    struct Case {
        std::string in, out;
    };
    // One and two left-over bytes give two and one padding signs. The bytes above 127 catch sign
    // extension, and the null bytes need an explicit length.
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                          {"\xff\xfe\xfd", "//79"}, {std::string("\0\0", 2), "AAA="}};
    for (const auto& c : cases)
        EXPECT_EQ(base64(c.in), c.out) << c.out;
}

TEST(SnapshotPicture, APictureBelowTwoByTwoGivesNone)
{
    // One side below 2 is enough, whichever it is.
    EXPECT_FALSE(snapshot_data_url(solid(1, 5)));
    EXPECT_FALSE(snapshot_data_url(solid(5, 1)));
    auto url = snapshot_data_url(solid(2, 2));
    ASSERT_TRUE(url);
    BgrImage two{2, 2, {30, 20, 10, 30, 20, 10, 30, 20, 10, 30, 20, 10}};
    EXPECT_EQ(*url, "data:image/bmp;base64," + base64(bmp_file(two))) << "a solid picture blurs into itself";
}

} // namespace
} // namespace ombrix
