/*
 * Keeps short-lived marks of page moves that the application makes itself, and carries out such a
 * move for a link. The marks live in one process-wide list under its own mutex, timed by the
 * monotonic clock. A navigation opens the service first, marks it, and only then posts the load to
 * the main thread, so the mark is there before the old page unloads.
 */
#include "services/app_navigation.h"

#include "base/json.h"
#include "services/wake.h"
#include "shell/app.h"

#include <algorithm>

namespace ombrix {

void AppNavigationMarks::mark(std::string_view service_id, platform::Clock::Instant now)
{
    std::lock_guard lock(m_mutex);
    // One pass drops the service's earlier mark and the expired marks of others, so the list
    // cannot grow with the number of navigations.
    std::erase_if(m_marks, [&](const auto& entry) {
        return entry.first == service_id || now - entry.second >= APP_NAVIGATION_MARK_LIFE;
    });
    m_marks.emplace_back(std::string(service_id), now);
}

bool AppNavigationMarks::marked(std::string_view service_id, platform::Clock::Instant now) const
{
    std::lock_guard lock(m_mutex);
    return std::ranges::any_of(m_marks, [&](const auto& entry) {
        return entry.first == service_id && now >= entry.second && now - entry.second < APP_NAVIGATION_MARK_LIFE;
    });
}

AppNavigationMarks& app_navigation_marks()
{
    static AppNavigationMarks marks;
    return marks;
}

void mark_app_navigation(App& app, std::string_view service_id)
{
    app_navigation_marks().mark(service_id, app.clock().monotonic());
}

bool is_app_navigation(App& app, std::string_view service_id)
{
    return app_navigation_marks().marked(service_id, app.clock().monotonic());
}

void navigate_to_service(App& app, const std::string& service_id, const std::string& address, bool raise)
{
    (void)open_service(app, service_id, true);
    if (raise) {
        raise_main_window(app);
        mark_app_navigation(app, service_id);
    } else if (!is_active_service(app, service_id)) {
        mark_app_navigation(app, service_id);
    }
    if (auto view = service_webview(app, service_id))
        (void)app.loop().post([view, address] {
            // The view may have been closed between the post and this run.
            if (view->alive())
                (void)view->navigate(address);
        });
    app.emit_to_chrome(ChromeEvent::navigate, json::to_text(json::Value{{"kind", "service"}, {"id", service_id}}));
}

} // namespace ombrix
