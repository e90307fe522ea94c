#pragma once

// What navigate_service asks of the service views: whether a service has its web view ("svc-<id>"), and
// the requests that move it. The service views implement it; until they exist no service has a view.

#include "base/url.h"

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ombrix::commands {

class ServiceViewNavigation {
public:
    virtual ~ServiceViewNavigation() = default;

    // Each call is made on the main thread, with no lock held.
    virtual bool has_view(std::string_view service_id) = 0;
    // The app itself is about to move this page: the page events that follow are not the user's.
    virtual void mark_app_navigation(std::string_view service_id) = 0;
    // Each hands the request to the event loop and never waits for the page; the error is the window
    // framework's text when the request cannot be posted.
    virtual std::expected<void, std::string> go_back(std::string_view service_id) = 0;
    virtual std::expected<void, std::string> go_forward(std::string_view service_id) = 0;
    virtual std::expected<void, std::string> load(std::string_view service_id, const Url& address) = 0;
};

}

namespace ombrix {
class App;
}

namespace ombrix::commands {
// The views "svc-<id>" of the running application.
std::shared_ptr<ServiceViewNavigation> live_service_views(App& app);

} // namespace ombrix::commands
