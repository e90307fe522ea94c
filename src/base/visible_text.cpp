/*
 * Cleans and shortens text by code points instead of bytes. Both public functions decode to a
 * vector of code points, work on that and encode the part they keep; cut_length is the shared step
 * that finds where a cut may end. visible_text drops hidden characters first, then trims, cuts and
 * trims again, so that characters it removes don't count towards the limit.
 */
#include "base/visible_text.h"

#include "base/utf8.h"

#include <algorithm>
#include <vector>

namespace ombrix {

namespace {

bool is_hidden(char32_t c)
{
    // Tab and line breaks are in this range too, so they vanish without leaving a space: "b\tc"
    // becomes "bc".
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x200B || (c >= 0x202A && c <= 0x202E)
        || c == 0x2064 || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

bool is_invisible_mark(char32_t c) { return c == 0x061C || c == 0x180E || (c >= 0x200C && c <= 0x200F); }

bool is_dangling(char32_t c)
{
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

std::vector<char32_t> decode(std::string_view text)
{
    std::vector<char32_t> out;
    // Each code point takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        out.push_back(utf8::next(text, at));
    return out;
}

std::string encode(const std::vector<char32_t>& chars, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        utf8::append(out, chars[i]);
    return out;
}

std::size_t cut_length(const std::vector<char32_t>& chars, std::size_t max_chars)
{
    std::size_t n = std::min(chars.size(), max_chars);
    // Dropping a lone indicator can bare a joiner or selector before it, so both checks repeat
    // until neither shortens the text.
    for (;;) {
        while (n > 0 && is_dangling(chars[n - 1]))
            --n;
        std::size_t indicators = 0;
        while (indicators < n && is_regional_indicator(chars[n - 1 - indicators]))
            ++indicators;
        // Flags are pairs counted from the start of the run. Two flags cut at 3 leave three
        // indicators: one is dropped, and the next round finds two and returns 2.
        if (indicators % 2 == 0)
            return n;
        --n;
    }
}

} // namespace

std::string cut_chars(std::string_view text, std::size_t max_chars)
{
    const auto chars = decode(text);
    return encode(chars, cut_length(chars, max_chars));
}

std::string visible_text(std::string_view text, std::optional<std::size_t> max_chars)
{
    // Printable ASCII that starts and ends with a visible character and is within the limit is already
    // what this gives, as most names are.
    const auto printable = [](char c) { return c >= 0x20 && c <= 0x7E; };
    // Bytes can be compared with a character limit here because the all_of check admits only
    // ASCII.
    if (!text.empty() && text.front() != ' ' && text.back() != ' ' && (!max_chars || text.size() <= *max_chars)
        && std::all_of(text.begin(), text.end(), printable))
        return std::string(text);
    std::vector<char32_t> chars;
    for (char32_t c : decode(text))
        if (!is_hidden(c))
            chars.push_back(c);
    std::size_t begin = 0;
    std::size_t end = chars.size();
    while (begin < end && utf8::is_white_space(chars[begin]))
        ++begin;
    while (end > begin && utf8::is_white_space(chars[end - 1]))
        --end;
    std::vector<char32_t> kept(chars.begin() + static_cast<std::ptrdiff_t>(begin),
                               chars.begin() + static_cast<std::ptrdiff_t>(end));
    std::size_t n = max_chars ? cut_length(kept, *max_chars) : kept.size();
    // A cut can end on white space; trimming it again makes the result a fixed point, so that a stored
    // name cleaned once is never "repaired" again on the next load.
    while (n > 0 && utf8::is_white_space(kept[n - 1]))
        --n;
    // Invisible marks stay in the text when something visible is with them, but don't count as
    // visible themselves.
    bool anything_visible = false;
    for (std::size_t i = 0; i < n && !anything_visible; ++i)
        anything_visible = !utf8::is_white_space(kept[i]) && !is_invisible_mark(kept[i]);
    return anything_visible ? encode(kept, n) : std::string();
}

} // namespace ombrix
