#pragma once

// The application's shortcuts pressed while a service page has the keyboard: the names of the physical keys,
// the combination a press stands for, the last press the native key path saw, and the page script's own
// reports of the keys it forwards, which are acted on only when they belong to the service on screen and
// follow a real press (or are one of the page-level actions that also come from the mouse and the toolbar).

#include "platform/clock.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

namespace bridge {

// The layout-independent name of a physical key ("KeyW", "Digit1", "F11", "PageUp"), from its set-1 scan code
// and extended flag; none for the keys the shortcuts never use.
std::optional<std::string_view> key_name(std::uint16_t scan_code, bool extended);

// "mod+", "alt+", "shift+" for the keys down, then the key's part; none for keys that have no part (Tab, Slash,
// the numpad keys, PageUp, PageDown).
std::optional<std::string> shortcut_from_key(std::string_view key, bool ctrl, bool shift, bool alt);

// The combination the page script reports for the press; none when it reports nothing.
std::optional<std::string> recorded_combo(std::string_view key, bool ctrl, bool shift, bool alt);

// Back, forward, reload and zoom: a page also sends them for mouse buttons, the wheel and its toolbar.
bool is_page_level(std::string_view combo);

// A combination a page may ask the application to act on.
bool page_may_send(std::string_view bound);

// The last shortcut-like press of a service page, as the native key path recorded it.
class NativeKeyRecord {
public:
    using Instant = platform::Clock::Instant;

    void record(std::optional<std::string> service_id, std::optional<std::string> combo, Instant at);
    // True when the press was in this service less than a second before `now` (or after it) and the page's
    // combination is the recorded one, or one of its space-separated parts; a match is used up.
    bool take_match(std::string_view service_id, std::string_view combo, Instant now);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_service_id;
    std::optional<std::string> m_combo;
    std::optional<Instant> m_at;
};

NativeKeyRecord& native_key_record();

} // namespace bridge

// "service:<id>" when `combo` is a service's own key, otherwise the default combination it stands for under
// the key map; none for a switched-off or moved action, and for "service:" texts themselves.
std::optional<std::string> resolve_combo(App& app, std::string_view combo);

void record_native_key(App& app, std::optional<std::string> service_id, std::string_view key, bool ctrl, bool shift,
                       bool alt);

// "main" exists, is visible and not minimized, and has the focus of the foreground.
bool main_window_in_front(App& app);

// Gives the chrome's view the keyboard; nothing when there is none. Any thread.
void focus_chrome(App& app);

// A page's report of a forwarded key; off the main thread (the bridge's task).
void accept_page_shortcut(App& app, const std::string& service_id, const std::string& combo);

} // namespace ombrix
