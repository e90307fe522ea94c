#pragma once

// What an import may leave in the state, and the description of the services it would add, which the
// chrome shows before the user agrees.

#include "state/service.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::size_t MAX_SERVICES = 2000;
inline constexpr std::size_t MAX_WORKSPACES = 500;

// Refused when the import would leave more than 2,000 services and more than there are now, or more than
// 500 workspaces and more than there are now; a count already over its limit may stay where it is.
std::expected<void, std::string> check_import_limits(std::size_t services_now, std::size_t workspaces_now,
                                                     std::size_t services_after, std::size_t workspaces_after);

struct ImportServiceSummary {
    std::string name;
    std::optional<std::string> host; // none when the address does not parse or has no host
    std::optional<std::uint64_t> css_size;
    bool css_fetches = false;
    std::optional<std::uint64_t> script_size;
    bool script_off = false;
    std::optional<std::string> user_agent;
    std::vector<std::string> open_hosts;

    bool operator==(const ImportServiceSummary&) const = default;
};

// Whether a custom CSS can make the page fetch something: it holds (in ASCII lower case) "url(", "src(",
// "@import", "image-set(" or a backslash (which can spell any of them in an escaped form).
bool css_fetches(std::string_view css);

// One step over an import's services: the summary of the next service at or after `cursor` whose id is
// not in `present_ids`, with `cursor` moved past it; none at the end.
std::optional<ImportServiceSummary> next_new_service_summary(std::span<const Service> services,
                                                             std::size_t& cursor,
                                                             const std::set<std::string, std::less<>>& present_ids);

} // namespace ombrix
