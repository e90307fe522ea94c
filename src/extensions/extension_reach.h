#pragma once

// What an installed extension could reach if it were turned on, worked out from its manifest every time
// it is asked: all sites or named ones, and the rights worth a warning.

#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::extensions {

struct ReachSummary {
    bool all_sites = false;
    std::vector<std::string> sites;
    std::uint64_t more_sites = 0;
    bool native_apps = false;
    bool clipboard = false;
    bool cookies = false;
    bool network = false;
    bool tabs = false;
    bool history = false;
    bool downloads = false;
    bool optional = false;
    std::vector<std::string> other;
    bool operator==(const ReachSummary&) const = default;
};

// Records what one permission or match pattern grants; hosts go to `sites` without a limit.
void classify_permission(ReachSummary& summary, std::vector<std::string>& sites, std::string_view text);

// The summary of a manifest; an empty one for anything that is not an object.
ReachSummary reach_of_manifest(const json::Value& manifest);

void write_reach(json::Writer& w, const ReachSummary& r);

} // namespace ombrix::extensions
