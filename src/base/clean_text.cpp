/*
 * Cleans the text in one pass over decoded characters, then trims and measures what is left, so
 * dropped characters don't count towards the limit.
 */
#include "base/clean_text.h"

#include "base/utf8.h"
#include "base/visible_text.h"

namespace ombrix {

std::string clean_text(std::string_view text, std::size_t max_chars)
{
    std::string cleaned;
    cleaned.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t c = utf8::next(text, at);
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            continue;
        bool control = (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c <= 0x9F);
        utf8::append(cleaned, control ? U' ' : c);
    }
    // Trimming comes after the replacement, so that spaces made from control characters at either
    // end go too.
    std::string_view trimmed = utf8::trim(cleaned);
    if (utf8::length(trimmed) <= max_chars)
        return std::string(trimmed);
    // The ellipsis comes on top of the limit.
    return cut_chars(trimmed, max_chars) + "\u2026";
}

} // namespace ombrix
