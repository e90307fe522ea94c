#include "shell/tray_neighbours.h"

#include "shell/app.h"

namespace ombrix {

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
