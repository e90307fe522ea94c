#pragma once

// navigate_service: back, forward, home, or to an address, in a service's own web view. The navigation is
// handed to the event loop; the page's progress reaches the chrome through the service's status events.

#include "base/url.h"
#include "commands/command_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace ombrix {
class Shared;
}

namespace ombrix::commands {

inline constexpr std::string_view NAV_NOT_LOADED = "not loaded";
inline constexpr std::string_view NAV_UNKNOWN_ACTION = "unknown action";
inline constexpr std::string_view NAV_UNKNOWN_SERVICE = "unknown service";
inline constexpr std::string_view NAV_NOT_WEB_ADDRESS = "not a web address";
inline constexpr std::string_view NAV_NOT_ON_SCREEN = "that service is not on screen";
inline constexpr std::string_view NAV_OFF_SITE = "that address is not on this service\u2019s site";
// The service's own address does not parse (the URL parser gives no reason of its own).
inline constexpr std::string_view NAV_HOME_UNREADABLE = "invalid address";

// Each takes the state lock once, briefly.
// The app is not locked, the service is the active one, and it exists and is enabled.
bool service_on_screen(Shared& shared, std::string_view service_id);
// The address has the origin of the service's own address, or is on one of its recipe's link hosts.
bool url_on_service_site(Shared& shared, std::string_view service_id, const Url& address);
std::optional<std::string> service_home_url(Shared& shared, std::string_view service_id);

Answer navigate_service(CommandContext& ctx);

} // namespace ombrix::commands
