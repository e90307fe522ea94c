#pragma once

// Bringing a service view's browser profile in line with the extensions the service should run: what the
// profile lists is compared with the wanted list, the program's own extensions that are no longer wanted
// (or must make way for a new copy) are removed, wanted ones that are off are turned on, and the missing
// ones are added from their folders. The view's first navigation (or, for a loaded view, a reload) waits
// for the last completion. Every runtime call and completion is on the main thread.

#include "platform/browser_extensions.h"
#include "services/view_neighbours.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
