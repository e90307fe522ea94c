#pragma once

// The popup windows of service pages: `popup-<id>-<n>`, a window of its own whose view shares its opener's
// store and page process, with the service's handlers. At most MAX_POPUPS_PER_SERVICE per service. Main
// thread.

#include "platform/webview.h"
#include "services/page_events.h"

#include <cstddef>
#include <memory>
#include <string>

namespace ombrix {

inline constexpr std::size_t MAX_POPUPS_PER_SERVICE = 4;
inline constexpr double DEFAULT_POPUP_WIDTH = 800;
inline constexpr double DEFAULT_POPUP_HEIGHT = 600;

// The popup's view for the engine to fill with the requested page, or none (refused, logged).
std::shared_ptr<platform::WebView> open_popup_window(const ViewContext& context, const platform::NewWindowRequest& request);

// The popups of the service now open.
std::size_t open_popup_count(App& app, const std::string& service_id);

} // namespace ombrix
