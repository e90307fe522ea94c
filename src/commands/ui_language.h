#pragma once

// The chrome's language tag as it sent it with set_ui_lang, behind its own mutex; empty until then. The
// label of the tray's pause until morning comes with it and is checked here before the tray keeps it.

#include <mutex>
#include <string>
#include <string_view>

namespace ombrix::commands {

inline constexpr std::size_t MAX_MORNING_LABEL_CHARS = 32;

// At most three parts split at "-"; the first of 2 or 3 ASCII letters; every part 1 to 8 ASCII letters or
// digits.
bool valid_language_tag(std::string_view tag);

// Not empty, at most 32 characters, each printable (code point 32 or more and outside 127 to 159); valid
// UTF-8.
bool usable_morning_label(std::string_view label);

class UiLanguage {
public:
    std::string tag() const;

    // Stores the tag when it is valid and the empty text otherwise.
    void set_tag(std::string_view tag);

private:
    mutable std::mutex m_mutex;
    std::string m_tag;
};

} // namespace ombrix::commands
