/*
 * Checks the language tag and the tray label that come from the chrome, and holds the tag under a
 * mutex so that any thread may read it. Readers get a copy, not a reference into the guarded text.
 */
#include "commands/ui_language.h"

#include "base/utf8.h"

#include <algorithm>

namespace ombrix::commands {

namespace {

bool ascii_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ascii_alnum(char c)
{
    return ascii_letter(c) || (c >= '0' && c <= '9');
}

} // namespace

// Walks the parts between hyphens: "zh-Hant-TW" gives "zh", "Hant" and "TW" and passes. Empty
// text, "en-" and "en--US" each yield an empty part and are refused.
bool valid_language_tag(std::string_view tag)
{
    std::size_t parts = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = tag.find('-', start);
        std::string_view part = tag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ++parts;
        if (parts > 3 || part.empty() || part.size() > 8 || !std::ranges::all_of(part, ascii_alnum))
            return false;
        if (parts == 1 && (part.size() < 2 || part.size() > 3 || !std::ranges::all_of(part, ascii_letter)))
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

bool usable_morning_label(std::string_view label)
{
    if (label.empty() || !utf8::is_valid(label))
        return false;
    std::size_t count = 0;
    // The loop has no step of its own because utf8::next moves `at`. Characters are counted, not
    // bytes, and the 33rd refuses the label.
    for (std::size_t at = 0; at < label.size();) {
        char32_t c = utf8::next(label, at);
        if (c < 32 || (c >= 127 && c <= 159) || ++count > MAX_MORNING_LABEL_CHARS)
            return false;
    }
    return true;
}

std::string UiLanguage::tag() const
{
    std::lock_guard lock(m_mutex);
    return m_tag;
}

void UiLanguage::set_tag(std::string_view tag)
{
    std::lock_guard lock(m_mutex);
    // An invalid tag also clears the valid one stored earlier.
    m_tag = valid_language_tag(tag) ? std::string(tag) : std::string();
}

} // namespace ombrix::commands
