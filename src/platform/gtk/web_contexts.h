#pragma once

#include "platform/desktop_system.h"
#include "platform/gtk/gobject_ptr.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

namespace ombrix::platform::gtk {

// The scheme of the program's own pages, and the one host it answers under.
inline constexpr std::string_view ASSET_SCHEME = "ombrix";
inline constexpr std::string_view ASSET_HOST = "localhost";

// Answers one request of the asset scheme from `assets`: a host other than ASSET_HOST is not found; HTML
// answers carry their content security policy as a header.
void answer_asset_request(WebKitURISchemeRequest* request, const AssetServer& assets);

// The web contexts of the process, one per data folder (none: an ephemeral one). Only the contexts of views
// that show the program's own pages serve the asset scheme: a page of any other view cannot load the chrome's
// pages, and with them the chrome's rights. Main thread only.
class WebContexts {
public:
    WebContexts(AssetServer assets, bool sandbox);
    WebContexts(const WebContexts&) = delete;
    WebContexts& operator=(const WebContexts&) = delete;

    GObjectPtr<WebKitWebContext> context_for(const std::filesystem::path& data_folder, bool serves_assets);

private:
    static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);

    AssetServer m_assets;
    bool m_sandbox;
    std::map<std::pair<std::filesystem::path, bool>, GObjectPtr<WebKitWebContext>> m_contexts;
};

} // namespace ombrix::platform::gtk
