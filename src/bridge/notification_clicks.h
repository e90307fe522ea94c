#pragma once

// A click on a notification leads where it came from: the window comes forward, the chrome shows the
// service, and once the service is on screen the page's own notification object gets its click, or a
// service-worker notification's link opens inside the service (only on the service's own site).

#include "platform/clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;
class Shared;

inline constexpr int CLICK_ATTEMPTS = 40;
inline constexpr std::chrono::milliseconds CLICK_ATTEMPT_GAP{50};
inline constexpr std::size_t NOTIFICATION_LINK_BYTES = 2048;
inline constexpr std::chrono::seconds CLICK_TRUST{2};

// With the state lock held: the app is not locked, the service is enabled and has a view (loading or
// ready).
bool service_is_live(const Shared& shared, std::string_view service_id);

// The link of a service-worker notification's data (a JSON string, or an object's "url", "link" or "href",
// in this order): http or https, without user name or password, on the service's own site.
std::optional<std::string> notification_data_link(std::string_view data, std::string_view service_url);

// Posts open_from_toast to the main thread.
void open_from_toast_later(App& app, std::string service_id, std::optional<std::uint32_t> page_number,
                           std::optional<std::string> data);
// Main thread: raises the window, tells the chrome to show the service, then hands the click on.
void open_from_toast(App& app, const std::string& service_id, std::optional<std::uint32_t> page_number,
                     const std::optional<std::string>& data);

// Each starts a short-lived thread that waits (CLICK_ATTEMPTS times CLICK_ATTEMPT_GAP at most) for the
// service to be on screen.
void click_page_notification_later(App& app, const std::string& service_id, std::uint32_t page_number);
void open_notification_link_later(App& app, const std::string& service_id, std::string data);

// The page of this service just got a notification click (a later one replaces the mark).
void note_click_mark(const std::string& service_id, platform::Clock::Instant now);
// A page that just got a notification click: a window it asks for within CLICK_TRUST counts
// as opened by the user, once. True when such a click is there (and uses it up).
bool take_click_mark(std::string_view service_id, platform::Clock::Instant now);

// The command of the recent list: what a click on the entry's toast would hand the page (the chrome shows
// the service itself). Nothing while locked or for an unknown entry.
void recent_notification_click(App& app, std::uint64_t seq);

// The notification plug-in's action: "tap" with the extra data's "service", "click" and "data".
void on_notification_action(App& app, std::string_view action_id, std::string_view extra_json);

} // namespace ombrix
