#pragma once

// The application's own moves of service pages: the marks that tell a page's unload from the user's
// leaving, and opening a service at an address that a link asked for.

#include "platform/clock.h"

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::chrono::seconds APP_NAVIGATION_MARK_LIFE{3};

// One mark per service at most; a mark counts for less than APP_NAVIGATION_MARK_LIFE. Thread-safe, and never
// taken with the state lock held.
class AppNavigationMarks {
public:
    void mark(std::string_view service_id, platform::Clock::Instant now);
    bool marked(std::string_view service_id, platform::Clock::Instant now) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, platform::Clock::Instant>> m_marks;
};

AppNavigationMarks& app_navigation_marks();

// The application is about to reload or move the service's page.
void mark_app_navigation(App& app, std::string_view service_id);
// The service's page is being moved by the application (a mark younger than APP_NAVIGATION_MARK_LIFE).
bool is_app_navigation(App& app, std::string_view service_id);

// Opens the service (focused), brings the window forward when `raise`, loads `address` into its view and
// tells the chrome to show the service. A thread body: it waits for the wake path.
void navigate_to_service(App& app, const std::string& service_id, const std::string& address, bool raise);

} // namespace ombrix
