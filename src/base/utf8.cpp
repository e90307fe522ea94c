/*
 * Reads and writes UTF-8 in byte strings, one code point at a time. next() carries the rest:
 * is_valid, trim, trim_end and length step through the text with it, and their loops end because
 * each call moves `at` on by at least one byte, even over malformed input. append() is its
 * counterpart and writes one code point as one to four bytes. The trimming functions return views
 * into the caller's text, so that text must outlive them.
 */
#include "base/utf8.h"

namespace ombrix::utf8 {

// `at` must be below text.size(), since the lead byte is read without a check.
char32_t next(std::string_view text, std::size_t& at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t extra = 0;
    char32_t c = 0;
    char32_t smallest = 0;
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 and above would pass U+10FFFF, so
    // those leads fall through to the one-byte REPLACEMENT.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        c = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        c = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        c = lead & 0x07;
        smallest = 0x10000;
    } else {
        ++at;
        return REPLACEMENT;
    }
    // `at + extra` is the index of the last byte needed: for "a\xC2" at 1 that is 2, equal to the
    // size, so the sequence is cut off.
    if (at + extra >= text.size()) {
        ++at;
        return REPLACEMENT;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const unsigned char b = byte(at + i);
        if ((b & 0xC0) != 0x80) {
            ++at;
            return REPLACEMENT;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // The lead ranges let some bad forms through: E0 80 80 gives 0, below 0x800, and ED A0 80
    // gives the surrogate 0xD800.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return REPLACEMENT;
    }
    at += extra + 1;
    return c;
}

void append(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_valid(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        // U+FFFD written out in the text also decodes to REPLACEMENT; its own three bytes tell it
        // from a malformed one.
        if (next(text, at) == REPLACEMENT && !text.substr(from).starts_with("\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F
        || c == 0x3000;
}

std::string_view trim_end(std::string_view text)
{
    // A last byte below 0x80 is a character of its own: nothing to trim when it is no white space.
    if (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 && !is_white_space(text.back()))
        return text;
    // Walk forwards so that the end found is always on a code point boundary.
    std::size_t keep = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (!is_white_space(next(text, at)))
            keep = at;
    }
    return text.substr(0, keep);
}

std::string_view trim(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t at = start;
        if (!is_white_space(next(text, at)))
            break;
        start = at;
    }
    return trim_end(text.substr(start));
}

std::size_t length(std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); ++n)
        next(text, at);
    return n;
}

} // namespace ombrix::utf8
