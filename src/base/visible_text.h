#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// The first `max_chars` characters of the text, shortened further so that it never ends on a zero-width
// joiner or a variation selector, nor inside a pair of regional indicators (a flag).
std::string cut_chars(std::string_view text, std::size_t max_chars);

// The text as a person would see it: control characters, the soft hyphen, the zero-width space, bidi
// embeddings, overrides and isolates, the invisible plus and the byte order mark removed; trimmed; cut
// with cut_chars (no cut without a limit) and trimmed at the end again; empty when nothing but white
// space and invisible marks (U+061C, U+180E, U+200C to U+200F) is left. Malformed UTF-8 reads as U+FFFD.
std::string visible_text(std::string_view text, std::optional<std::size_t> max_chars);

} // namespace ombrix
