/*
 * Finds the packed icon, decompresses it and decodes it to RGBA with libpng's simplified API.
 * window_icon() does the lookup and unpacking, then passes the bytes to decode_icon_png(); each
 * failing step returns its own error text.
 */
#include "chrome/window_icon.h"

#include "chrome/assets.h"

#include <png.h>

#include <memory>

namespace ombrix::chrome {

namespace {

constexpr std::string_view ICON_PATH = "/ombrix.png";

// Releases what libpng holds for the image, not the png_image itself, which is a local variable.
struct ImageFree {
    void operator()(png_image* image) const { png_image_free(image); }
};

} // namespace

std::expected<WindowIcon, std::string> decode_icon_png(std::string_view png)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size()))
        return std::unexpected(std::string("the icon is not a PNG picture: ") + image.message);
    std::unique_ptr<png_image, ImageFree> release(&image);
    // Until the assignment below, format describes the file; afterwards it states the wanted
    // output, so colour must be tested first.
    if ((image.format & PNG_FORMAT_FLAG_COLOR) == 0)
        return std::unexpected("monochrome icons are not supported");
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE depends on format, so RGBA must be set by now: 32 by 32 pixels give 4096
    // bytes.
    WindowIcon icon{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr))
        return std::unexpected(std::string("the icon could not be decoded: ") + image.message);
    return icon;
}

std::expected<WindowIcon, std::string> window_icon()
{
    const auto* entry = find_asset(window_icon_files(), ICON_PATH);
    if (!entry)
        return std::unexpected("the program carries no icon");
    auto png = decompress_asset(*entry);
    if (!png)
        return std::unexpected("the program's icon is damaged");
    return decode_icon_png(*png);
}

} // namespace ombrix::chrome
