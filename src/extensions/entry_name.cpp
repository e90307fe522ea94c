/*
 * Turns an archive's raw entry names into UTF-8 text and judges whether a name can be unpacked
 * inside its folder. entry_name_is_safe decodes nothing and compares with UTF-8 text, so it
 * belongs after entry_name_text. It tests the whole name first and then the parts between
 * separators, taking both slashes as separators on every platform.
 */
#include "extensions/entry_name.h"

#include "base/utf8.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ombrix::extensions {

namespace {

// Code page 437 from 0x80 up; below that it is ASCII.
constexpr std::array<char16_t, 128> CP437_HIGH = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr std::string_view DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

// Windows ignores case and whatever follows the first dot, so "nul .txt" is cut to "nul ", trimmed
// and raised to "NUL".
bool is_device_name(std::string_view part)
{
    part = part.substr(0, part.find('.'));
    part = utf8::trim_end(part);
    std::string upper(part);
    for (auto& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    for (auto d : DEVICES)
        if (upper == d)
            return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT"))
        return false;
    std::string_view tail = std::string_view(upper).substr(3);
    // "COM1" is a device, while "COM" alone and "COM10" are ordinary names.
    if (tail.size() == 1 && tail[0] >= '1' && tail[0] <= '9')
        return true;
    // The superscript digits one, two and three, which Windows also takes for port numbers.
    return tail == "\u00B9" || tail == "\u00B2" || tail == "\u00B3";
}

std::vector<std::string_view> parts(std::string_view name)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Runs one step past the end to close the last part. "a//b" gives an empty middle part and
    // "dir/" an empty last one; empty parts pass the checks, so folder entries are accepted.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            out.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

} // namespace

std::string entry_name_text(std::string_view raw)
{
    // Decided for the name as a whole, so one invalid sequence sends all of it through the code
    // page.
    if (utf8::is_valid(raw))
        return std::string(raw);
    std::string out;
    for (char c : raw) {
        auto b = static_cast<std::uint8_t>(c);
        // Byte 0x82 becomes index 2, which is U+00E9.
        utf8::append(out, b < 0x80 ? char32_t{b} : char32_t{CP437_HIGH[b - 0x80]});
    }
    return out;
}

bool entry_name_is_safe(std::string_view name)
{
    if (name.starts_with('/') || name.starts_with('\\'))
        return false;
    // A colon could name a drive or an alternate data stream on Windows, and a zero byte would cut
    // the name short in C calls.
    if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    for (auto part : parts(name)) {
        if (part == ".." || is_device_name(part))
            return false;
        // Windows drops trailing dots and spaces, so "a." would land on "a". This also refuses a
        // "." part.
        if (part.ends_with('.') || part.ends_with(' '))
            return false;
    }
    return true;
}

} // namespace ombrix::extensions
