#pragma once

// Extension popups: the small window in which an extension's popup page runs, in the browser profile of the
// service's view, able to show only the extension's own pages. Addresses it tries to open elsewhere go to
// the default browser (http and https only, at most one a second from all popups, none while locked) or
// nowhere; it gets no new windows, no downloads and no permissions.

#include "platform/clock.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {
class App;
}

namespace ombrix::extensions {

inline constexpr double POPUP_WIDTH = 380;
inline constexpr double POPUP_HEIGHT = 600;
inline constexpr double POPUP_MIN_SIZE = 300;

inline constexpr std::string_view POPUP_SERVICE_NOT_OPEN = "Open this service first, then try again";
inline constexpr std::string_view NO_POPUP = "That extension has no popup";
inline constexpr std::string_view POPUP_FAILED = "Ombrix couldn\u2019t open that extension";
inline constexpr std::string_view EXTENSIONS_DONT_RUN_HERE = "Browser extensions don\u2019t run on this system";
inline constexpr std::string_view PRIVATE_NO_EXTENSIONS = "Private services never run extensions";
inline constexpr std::string_view EXTENSIONS_OFF = "Browser extensions are turned off in Settings";
inline constexpr std::string_view NOT_ON_FOR_SERVICE = "That extension isn\u2019t turned on for this service";

// The extensions of the service's list that have a usable popup page, in the list's order; empty for an
// unknown or private service, while locked, with extensions off, and where extensions don't run. Blocking
// (reads manifests).
std::vector<std::string> extension_popups(App& app, std::string_view service_id);

// Opens the popup, or brings an open one forward. Blocking: waits for the main thread.
std::expected<void, std::string> open_extension_popup(App& app, const std::string& service_id,
                                                      const std::string& extension_id);

// The address goes to the default browser when it is http or https, the app is unlocked and no popup handed
// one on in the last second; otherwise it is dropped. Answers whether it went.
bool hand_popup_address_outside(App& app, std::string_view address);

// Whether a popup of the extension whose engine id is `wv_id` may show `address`: its own pages only.
bool own_popup_page(std::string_view address, std::string_view wv_id);

} // namespace ombrix::extensions
