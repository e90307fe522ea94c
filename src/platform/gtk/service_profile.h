#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/webview.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ombrix::platform::gtk {

// Where the engine keeps a view's data: "<data folder>/EBWebView/Default" for a view with a folder of its own,
// store_folder() for a store inside a shared folder. The core finds stores, their caches and their sizes at
// these places.
std::filesystem::path profile_folder_of(const std::filesystem::path& data_folder, const std::optional<StoreId>& id);
// The profile's cache folder, the manager's base cache directory. Beside the network cache it holds the
// pages' cache storage and the HSTS list, which are site data rather than cache.
std::filesystem::path cache_folder_of(const std::filesystem::path& profile);
// The engine's network disk cache inside the cache folder: what clearing the disk cache empties.
std::filesystem::path network_cache_folder_of(const std::filesystem::path& profile);

// The browser data of one service view: a persistent website data manager in its store's folder and a web
// context on it, both the view's alone. Two services never share cookies, storage or a network process, and
// the view's web and network processes end when the profile goes. Main thread only.
class ServiceProfile {
public:
    // `sandbox`: the web process runs in bubblewrap. A view without a data folder gets a fresh folder in the
    // user's runtime folder, which nothing opens again (an ephemeral manager would share another manager's
    // network process); LiveStores deletes it once the profile has gone.
    static PlatformResult<std::unique_ptr<ServiceProfile>> open(const WebViewOptions& options, bool sandbox);
    ServiceProfile(const ServiceProfile&) = delete;
    ServiceProfile& operator=(const ServiceProfile&) = delete;
    ~ServiceProfile();

    WebKitWebContext* context() const { return m_context.get(); }
    WebKitWebsiteDataManager* data() const { return m_data.get(); }
    const std::filesystem::path& folder() const { return m_folder; }
    bool temporary() const { return m_temporary; }

private:
    ServiceProfile() = default;

    std::filesystem::path m_folder;
    bool m_temporary = false;
    GObjectPtr<WebKitWebsiteDataManager> m_data;
    GObjectPtr<WebKitWebContext> m_context;
};

// The stores whose engine objects still live, by folder. A view lets go of its manager and context when it
// closes, but WebKit may hold them a little longer; a store is in use until both are finalised. The network
// process writes its last storage files while it ends, after that: temporary folders are therefore deleted by
// each sweep once their profile is gone, and for good when this goes. Main thread.
class LiveStores {
public:
    LiveStores() = default;
    LiveStores(const LiveStores&) = delete;
    LiveStores& operator=(const LiveStores&) = delete;
    ~LiveStores();

    void add(const ServiceProfile& profile);
    bool in_use(const std::filesystem::path& folder);
    // Deletes, on a worker thread, the temporary folders of profiles that have gone.
    void sweep();

private:
    struct Entry {
        std::filesystem::path folder;
        bool temporary = false;
        GWeakRef data;
        GWeakRef context;
    };
    static bool alive(Entry& entry);

    std::vector<std::unique_ptr<Entry>> m_entries;
};

// Deletes `folder` with everything in it on a worker thread; `done` runs on the main context afterwards, with
// the file system's reason when something stayed.
void remove_folder_async(std::filesystem::path folder, std::function<void(PlatformResult<void>)> done);

} // namespace ombrix::platform::gtk
