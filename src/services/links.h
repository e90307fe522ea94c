#pragma once

// Where a page's new window, outside-app address or "Open link in browser" goes: a popup beside the
// service, another service that owns the link, the default browser, the app the system has for the
// scheme, or nowhere. Every hand-off a page starts needs a fresh gesture and the popup gate; the user's
// own menu choice needs neither. Main thread.

#include "base/url.h"
#include "platform/clock.h"
#include "platform/webview.h"
#include "services/page_events.h"

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace ombrix {

inline constexpr std::chrono::milliseconds FRESH_INPUT_AGE{5500};
inline constexpr std::chrono::seconds OUTSIDE_NOTICE_PAUSE{10};

// The user pressed a key or button in the view's window less than FRESH_INPUT_AGE ago, that window is
// active, and the input came after the service's view last went on the stage.
bool fresh_user_gesture(App& app, const std::string& service_id, std::string_view window_label);

// The new-window handler of service views and popups: the popup's view, or none to refuse.
std::shared_ptr<platform::WebView> on_new_window(const ViewContext& context, const platform::NewWindowRequest& request);

// A navigation starts in a service view or popup; an outside-app address is handed to the system (the
// navigation filter stops the view's own load of it) only on the same trusted input as a new window: a
// page cannot start another program by itself, on a timer or at load.
void on_navigation_starting(const ViewContext& context, std::string_view url, bool user_initiated);

// Opens `link` in the service `id`; false when the caller should open it elsewhere (service gone, or an
// unsent draft off screen that the link would replace).
bool open_link_in_service(const ViewContext& context, const std::string& id, const Url& link, bool from_popup);

// open_in_other_app, with its failure as a notice at most once every OUTSIDE_NOTICE_PAUSE.
void open_outside_or_notice(App& app, std::string_view text);

// "Open link in browser" of the page menu: the owning service or the browser, without the gate.
void ctx_open_link(const ViewContext& context, std::string_view link);

std::expected<void, std::string> open_in_other_app(App& app, std::string_view url);

} // namespace ombrix
