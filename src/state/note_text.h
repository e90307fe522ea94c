#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix {

inline constexpr std::size_t NOTE_TEXT_CHARS = 40;

// A stored or incoming text as it may stand inside a log note: cut to `max_chars` characters ("…" added
// when cut), with every character that could break the line or disguise it (controls, line and paragraph
// separators, bidi controls, invisible marks) and the backslash written as escapes ("\u{1b}", "\\"), so a
// note never carries the raw value. Malformed UTF-8 shows as U+FFFD.
std::string note_text(std::string_view text, std::size_t max_chars = NOTE_TEXT_CHARS);

} // namespace ombrix
