#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix {

// A text a page supplied, made fit to show, store or log: the bidirectional embeddings, overrides and
// isolates dropped (they could make an address or a name read backwards); every control character but tab
// and line feed turned into a space; trimmed; and, when more than `max_chars` characters remain, cut with
// cut_chars and ended with "…".
std::string clean_text(std::string_view text, std::size_t max_chars);

} // namespace ombrix
