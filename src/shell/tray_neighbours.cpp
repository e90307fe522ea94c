#include "shell/tray_neighbours.h"

#include "shell/app.h"

namespace ombrix {

void lock_now(App& app, bool by_hand)
{
    // TODO: the app-lock area locks the app, hides the services and refreshes the tray; until then the
    // call is only traced, so that the tests of its callers see when it would lock.
    app.trace(by_hand ? "lock now: by hand" : "lock now: automatic");
}

std::expected<void, std::string> set_webview_zoom(App& app, std::shared_ptr<platform::WebView> view, double zoom)
{
    if (!view)
        return std::unexpected(std::string("the web view is gone"));
    // The engine's own refusal is dropped: the page keeps its zoom.
    if (!app.loop().post([view = std::move(view), zoom] { (void)view->set_zoom(zoom); }))
        return std::unexpected(std::string("the event loop has ended"));
    return {};
}

} // namespace ombrix
