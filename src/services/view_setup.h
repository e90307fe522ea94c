#pragma once

// The main-thread jobs that follow the build of a service view, posted in this order: hide, the core's own
// navigation-start handler, zoom (not 1.0 only), mute (muted only), colour scheme, password autosave,
// extensions, the event handlers, the context menu. A job whose view is gone by then does nothing; a part
// the engine lacks (platform::WebViewFeature) turns off only its own job or handler.

#include "platform/webview.h"
#include "services/page_events.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ombrix {

class App;

// The handlers a view's events reach once `setup_view_handlers` has registered them; until then (and for
// a part the engine lacks) the events go nowhere. Main thread only.
struct ViewHandlers {
    std::function<void(const platform::HistoryEvent&)> history;
    std::function<void(bool playing)> audio;
    std::function<void(const platform::ProcessFailure&)> process_failure;
    std::function<void(bool responsive)> responsiveness;
};

// Points the view's event options at `handlers`.
void route_view_events(platform::WebViewOptions& options, const std::shared_ptr<ViewHandlers>& handlers);

// Posts `job` for the view labelled `label`; it runs with the view when the view is still alive. A failed
// post is ignored.
void post_view_job(App& app, std::string label, std::string name,
                   std::function<void(const std::shared_ptr<platform::WebView>&)> job);

// The core's own navigation-start handler; the page behaviour gives it a body.
void post_navigation_starting_job(App& app, const ViewContext& context);
void set_webview_muted(App& app, std::string label, bool muted);
void set_webview_zoom_factor(App& app, std::string label, double zoom);
void post_password_autosave(App& app, std::string label, bool is_private);
void setup_view_handlers(App& app, std::string label, ViewContext context, std::uint32_t generation,
                         std::shared_ptr<ViewHandlers> handlers);

} // namespace ombrix
