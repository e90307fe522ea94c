#pragma once

// A page's notification (or the app's own "Download complete") on its way to the desktop: the switches,
// do-not-disturb and its pause, quiet hours and a busy desktop keep it quiet; a burst of one service shows
// only its newest, a second later; nothing pops up over the page the user is looking at.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {

class App;

inline constexpr std::chrono::seconds NOTIFY_PACE{1};
inline constexpr std::chrono::seconds SILENCED_PACE{1};
inline constexpr std::chrono::seconds AUDIO_GRACE{2};
inline constexpr std::chrono::seconds BUSY_REUSE{30};
inline constexpr std::size_t TOAST_TITLE_CHARS = 120;
inline constexpr std::size_t TOAST_BODY_CHARS = 400;
inline constexpr std::size_t HOST_CHARS = 40;
inline constexpr std::uint32_t PAGE_NUMBER_LIMIT = 1'000'000;

struct NotificationRequest {
    std::string service_id;
    // Where it comes from when that is not the service's own site: a foreign frame, or the page's own host
    // once it has left the site.
    std::optional<std::string> host;
    std::string title;
    std::string body;
    // False for the app's own notifications, which the user-is-looking rule never holds back.
    bool from_page = true;
    std::optional<std::uint32_t> page_number;
    // A service-worker notification's data, as JSON text.
    std::optional<std::string> data;
    bool silent = false;
    std::optional<std::string> tag;
};

// Any thread that does not hold the state lock. Never fails to its caller; a toast the system refuses
// is logged.
void show_page_notification(App& app, const NotificationRequest& request);

// Whether the desktop asks for quiet (presentation, do-not-disturb of the system), reusing an answer for
// BUSY_REUSE. Without the state lock: it may ask the system.
void refresh_desktop_busy(App& app);
// With the state lock held: the answer refresh_desktop_busy left.
bool desktop_busy_cached();

} // namespace ombrix
