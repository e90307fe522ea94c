#pragma once

// Bringing a service view's browser profile in line with the extensions the service should run: what the
// profile lists is compared with the wanted list, the program's own extensions that are no longer wanted
// (or must make way for a new copy) are removed, wanted ones that are off are turned on, and the missing
// ones are added from their folders. The view's first navigation (or, for a loaded view, a reload) waits
// for the last completion. Every runtime call and completion is on the main thread.

#include "platform/browser_extensions.h"
#include "platform/webview.h"
#include "services/deferred_navigation.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

struct ViewExtension {
    std::string service_id;
    std::string id;
    std::string name;
    std::string folder_name;
    std::filesystem::path folder;
    std::optional<std::string> wv_id;
    // A replacing install marked the service: the copy in its profile goes and the new one comes.
    bool reinstall = false;
};

// Main thread: makes exactly the listed extensions active in the view's store, holding `deferred` until
// every completion of the pass has run.
void sync_view_extensions(std::shared_ptr<platform::WebView> view, App& app, std::vector<ViewExtension> extensions,
                          std::vector<std::string> known_ids, std::shared_ptr<DeferredNavigation> deferred);

} // namespace ombrix

namespace ombrix::extensions {

inline constexpr std::size_t MAX_EXTENSION_INSTALLS = 256;

enum class SyncActionKind { remove, enable, add };

struct SyncAction {
    SyncActionKind kind = SyncActionKind::add;
    // remove and enable: the position in the profile's listing; add: the position in the wanted list.
    std::size_t index = 0;
    bool operator==(const SyncAction&) const = default;
};

// Removals and enables in listing order, then adds in wanted order. An extension the program never put in
// the profile (its id not among `known_ids`) is left alone, and nothing is ever turned off.
std::vector<SyncAction> plan_sync(const std::vector<platform::ProfileExtension>& listed,
                                  const std::vector<ViewExtension>& wanted, const std::vector<std::string>& known_ids);

// Appends `text` unless the list has it already (answers false then), dropping the oldest entries beyond
// MAX_EXTENSION_INSTALLS.
bool remember_once(std::vector<std::string>& list, std::string_view text);

} // namespace ombrix::extensions
