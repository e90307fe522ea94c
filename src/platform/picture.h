#pragma once

#include <cstdint>
#include <vector>

namespace ombrix::platform {

// A picture the core paints or hands on: width × height pixels of 4 bytes (red, green, blue, alpha; alpha
// not premultiplied), rows top to bottom.
struct RgbaPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    bool operator==(const RgbaPicture&) const = default;
};

} // namespace ombrix::platform
