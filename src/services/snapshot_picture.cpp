/*
 * Turns a picture of a page into a small, blurred bitmap packed in a data URL. snapshot_data_url
 * checks the input and runs the steps in order: shrink_picture averages blocks of pixels and
 * switches from RGBA to BGR, blur_picture smooths the result in place, bmp_file adds the headers
 * and row padding, and base64 makes it text. Pixels between the steps are tightly packed, three
 * bytes each with the top row first; padding and the bottom-up order appear only in the file.
 */
#include "services/snapshot_picture.h"

#include <algorithm>

namespace ombrix {

namespace {

constexpr std::uint32_t PICTURE_WIDTH = 320;
// Must be odd. -7 / 2 is -3, so the loop takes 7 samples, matching the divisor. An even 8 would
// take 9 samples from -4 to 4 and divide by 8, and bright pixels would overflow a byte.
constexpr int TAPS = 7;

// Writes the low byte first, as the bitmap format requires, whatever the byte order of the
// machine: 54 becomes 36 00 00 00 in hex.
void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// One pass of the box filter along lines of `count` pixels, `stride` pixels apart, into `out`.
void box_pass(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, std::uint32_t lines,
              std::uint32_t count, std::size_t line_step, std::size_t pixel_step)
{
    for (std::uint32_t line = 0; line < lines; ++line)
        for (std::uint32_t i = 0; i < count; ++i)
            for (int ch = 0; ch < 3; ++ch) {
                unsigned sum = 0;
                for (int d = -TAPS / 2; d <= TAPS / 2; ++d) {
                    // Past an edge the border pixel is repeated, so the divisor stays 7 and the
                    // edges do not darken. The sum is signed 64-bit because `i + d` is negative
                    // near the start.
                    auto at = static_cast<std::uint32_t>(
                        std::clamp<std::int64_t>(std::int64_t{i} + d, 0, std::int64_t{count} - 1));
                    sum += in[(line * line_step + at * pixel_step) * 3 + ch];
                }
                out[(line * line_step + i * pixel_step) * 3 + ch] = static_cast<std::uint8_t>(sum / TAPS);
            }
}

} // namespace

// A whole factor, so the width is a target and not exact: 1920 gives 6 and 320 pixels, 1000 gives
// 3 and 333, and below 640 nothing shrinks. The cap at the height leaves at least one row for very
// flat pictures, such as 3200 by 4, where the factor is 4 and not 10.
std::uint32_t shrink_factor(std::uint32_t width, std::uint32_t height)
{
    return std::min(std::max(width / PICTURE_WIDTH, 1U), height);
}

BgrImage shrink_picture(const platform::RgbaPicture& picture)
{
    std::uint32_t w = picture.width;
    std::uint32_t h = picture.height;
    BgrImage out;
    // An empty or too short buffer gives an image of size zero. The product is computed in size_t
    // so that large dimensions do not wrap before the comparison.
    if (w == 0 || h == 0 || picture.rgba.size() < std::size_t{w} * h * 4)
        return out;
    std::uint32_t f = shrink_factor(w, h);
    out.width = std::max(w / f, 1U);
    out.height = h / f;
    out.bgr.resize(std::size_t{out.width} * out.height * 3);
    // Samples every second pixel of a block in both directions, about a quarter of the work. The
    // last offset, 2 * (taps - 1), stays below f: factor 5 reads 0, 2 and 4, factor 6 the same.
    std::uint32_t taps = (f + 1) / 2;
    for (std::uint32_t i = 0; i < out.height; ++i)
        for (std::uint32_t j = 0; j < out.width; ++j) {
            unsigned sum[3] = {0, 0, 0};
            for (std::uint32_t k = 0; k < taps; ++k)
                for (std::uint32_t m = 0; m < taps; ++m) {
                    std::size_t row = std::size_t{i} * f + 2 * k;
                    std::size_t col = std::size_t{j} * f + 2 * m;
                    const auto* p = &picture.rgba[(row * w + col) * 4];
                    // Red and blue change places here, since the bitmap stores blue first; alpha
                    // is dropped.
                    sum[0] += p[2];
                    sum[1] += p[1];
                    sum[2] += p[0];
                }
            auto* q = &out.bgr[(std::size_t{i} * out.width + j) * 3];
            for (int ch = 0; ch < 3; ++ch)
                q[ch] = static_cast<std::uint8_t>(sum[ch] / (taps * taps));
        }
    return out;
}

void blur_picture(BgrImage& image)
{
    if (image.width == 0 || image.height == 0)
        return;
    // A pass cannot write into its own input, because later pixels would average values already
    // blurred. Each round goes across into `other` and down back into the image, so the result
    // ends up in `image` without a copy.
    std::vector<std::uint8_t> other(image.bgr.size());
    for (int round = 0; round < 3; ++round) {
        box_pass(image.bgr, other, image.height, image.width, image.width, 1);
        box_pass(other, image.bgr, image.width, image.height, 1, image.width);
    }
}

std::string bmp_file(const BgrImage& image)
{
    // Bitmap rows are padded to a multiple of 4 bytes: 333 pixels take 999 bytes and are stored as
    // 1000.
    std::uint32_t row = (image.width * 3 + 3) / 4 * 4;
    std::uint32_t size = 54 + row * image.height;
    std::string out;
    out.reserve(size);
    out += "BM";
    put32(out, size);
    put32(out, 0);
    // The pixels start after 54 bytes: the 14-byte file header and the 40-byte info header, whose
    // own size comes next.
    put32(out, 54);
    put32(out, 40);
    put32(out, image.width);
    put32(out, image.height);
    put16(out, 1);
    put16(out, 24);
    // The six remaining header fields of 4 bytes each; zero means no compression and no palette,
    // and leaves the image size and resolution unspecified.
    out.append(24, '\0');
    // A positive height in the header means the bottom row comes first. The decrement inside the
    // test lets the unsigned counter reach row 0 and stop.
    for (std::uint32_t y = image.height; y-- > 0;) {
        const auto* line = &image.bgr[std::size_t{y} * image.width * 3];
        out.append(reinterpret_cast<const char*>(line), std::size_t{image.width} * 3);
        out.append(row - image.width * 3, '\0');
    }
    return out;
}

std::string base64(std::string_view bytes)
{
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // Goes through an unsigned byte first: where char is signed, a byte above 127 would extend
        // its sign over the other two.
        std::uint32_t v = (std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16) |
                          (std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8) |
                          static_cast<std::uint8_t>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out += ALPHABET[(v >> s) & 63];
    }
    std::size_t rest = bytes.size() - i;
    // One byte left gives two characters and "==", two give three and "=": "M" becomes "TQ==".
    if (rest > 0) {
        std::uint32_t v = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16;
        if (rest == 2)
            v |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8;
        out += ALPHABET[(v >> 18) & 63];
        out += ALPHABET[(v >> 12) & 63];
        out += rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> snapshot_data_url(const platform::RgbaPicture& picture)
{
    // Checked before any work, so the later steps get a non-empty image; a picture under 2 pixels
    // either way yields no URL.
    if (picture.width < 2 || picture.height < 2 ||
        picture.rgba.size() < std::size_t{picture.width} * picture.height * 4)
        return std::nullopt;
    BgrImage image = shrink_picture(picture);
    blur_picture(image);
    return "data:image/bmp;base64," + base64(bmp_file(image));
}

} // namespace ombrix
