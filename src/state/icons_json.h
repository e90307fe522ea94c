#pragma once

// The icon cache icons.json: service id to the favicon its page reported, private services left out.

#include "state/service.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ombrix {

// Borrows the ids and favicon texts: valid while the services and runtime records are (under the state
// lock).
using IconsMap = std::unordered_map<std::string_view, std::string_view>;

// The favicon kept in a service's runtime record, or null when it has none or no record.
using FaviconLookup = std::function<const std::string*(const std::string& service_id)>;

// Every service whose `private` switch is off and whose runtime record holds a favicon; a later service
// with the same id replaces an earlier one.
IconsMap service_icons_map(const std::vector<Service>& services, const FaviconLookup& favicon_of);

// One compact object, "{}" when empty; entries in no fixed order.
std::string icons_to_json(const IconsMap& icons);

} // namespace ombrix
