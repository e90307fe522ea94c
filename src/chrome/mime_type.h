#pragma once

#include <optional>
#include <string_view>

namespace ombrix::chrome {

// The content type the chrome's assets are answered with, chosen by the path's extension (lower case, as the
// build writes them). None for any other extension: the asset packer refuses such a file, so that nothing is
// ever served with a guessed type.
std::optional<std::string_view> mime_type_for(std::string_view path);

} // namespace ombrix::chrome
