/*
 * Copies a text into its log form one code point at a time, escaping and cutting in the same pass.
 */
#include "state/note_text.h"

#include "base/utf8.h"

#include <fmt/format.h>

namespace ombrix {

namespace {

bool needs_escape(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C || c == 0x180E
        || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069)
        || c == 0xFEFF;
}

} // namespace

std::string note_text(std::string_view text, std::size_t max_chars)
{
    std::string out;
    std::size_t chars = 0;
    for (std::size_t at = 0; at < text.size(); ++chars) {
        // Tested only while input remains, so "abc" with a limit of 3 gets no ellipsis. The limit
        // counts input characters; an escape counts as one.
        if (chars == max_chars) {
            out += "\u2026";
            break;
        }
        const char32_t c = utf8::next(text, at);
        if (c == '\\')
            out += "\\\\";
        else if (needs_escape(c))
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        else
            utf8::append(out, c);
    }
    return out;
}

} // namespace ombrix
