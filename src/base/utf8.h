#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::utf8 {

inline constexpr char32_t REPLACEMENT = U'\uFFFD';

// Decodes the code point that starts at `at` and moves `at` past it. A malformed or truncated sequence,
// an overlong form or a surrogate counts as one REPLACEMENT covering one byte, so that every input is
// walked to its end.
char32_t next(std::string_view text, std::size_t& at);

void append(std::string& out, char32_t c);

bool is_valid(std::string_view text);

// The code points of Unicode's White_Space property.
bool is_white_space(char32_t c);

// `text` without Unicode white space at both ends.
std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

// Number of code points, malformed bytes counted one each as next() walks them.
std::size_t length(std::string_view text);

} // namespace ombrix::utf8
