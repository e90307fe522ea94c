#pragma once

// Whether a page may open something outside its own view right now (the popup gate), and the log of the
// popups refused, which names each service and reason at most once every 2 s.

#include "platform/clock.h"
#include "services/page_events.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ombrix {

inline constexpr std::string_view GATE_LOCKED = "Ombrix is locked";
inline constexpr std::string_view GATE_TOO_SOON = "under a second since the last";
inline constexpr std::string_view GATE_PUT_AWAY = "the window is put away";
inline constexpr std::string_view GATE_PANEL = "a panel covers the page";
inline constexpr std::string_view GATE_NOT_ON_SCREEN = "not the service on screen";
inline constexpr std::string_view POPUP_ASLEEP = "asleep";
inline constexpr std::string_view POPUP_TOO_MANY = "it has 4 open";
inline constexpr std::chrono::seconds REFUSAL_LOG_PAUSE{2};

// What the gate weighs, read at one moment.
struct GateFacts {
    bool popup_focused = false; // the request comes from a popup of the service whose window has the focus
    bool on_screen = false;     // the main window is visible and not minimised
    bool locked = false;
    bool recent = false; // the gate allowed a request less than a second ago
    bool active = false; // the asking service is the one on screen
    bool overlay_open = false;
    bool put_away = false;
};

// None to allow, or why not.
std::optional<std::string_view> gate_reason(const GateFacts& facts);

// None to allow (and then the time of this request is kept for the next), or the reason.
std::optional<std::string_view> popup_refusal(const ViewContext& context);

// The main window exists, is visible and is not minimised; a failed query counts as not on screen.
bool main_window_on_screen(App& app);

class PopupRefusalLog {
public:
    // True when the line is to be written: the first time, or 2 s after the last written line of the key.
    bool should_log(std::string_view service_id, std::string_view reason, platform::Clock::Instant now);

private:
    std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, platform::Clock::Instant> m_last;
};

void log_popup_refusal(App& app, std::string_view service_id, std::string_view reason);

} // namespace ombrix
