#pragma once

#include <string>
#include <string_view>

namespace ombrix {

// `text` with the first occurrence of `pattern` replaced; an empty pattern or none found gives a copy.
std::string replace_first(std::string_view text, std::string_view pattern, std::string_view replacement);

// `text` with every occurrence of `pattern` replaced, scanning left to right without overlaps.
std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement);

} // namespace ombrix
