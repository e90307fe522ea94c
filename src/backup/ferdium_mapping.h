#pragma once

// Turning a Ferdium export into services and workspaces of this program, appended to a working copy of
// the state that the import then commits or throws away.

#include "backup/ferdium_export.h"
#include "state/app_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::size_t FERDIUM_SKIPS_LISTED = 10;
inline constexpr std::size_t FERDIUM_SITE_NAMES_LISTED = 5;

inline constexpr std::string_view SKIP_NO_ADDRESS = "no web address";
inline constexpr std::string_view SKIP_PROXY = "its proxy isn\u2019t supported here";
inline constexpr std::string_view SKIP_PAST_LIMIT = "only the first 300 services of a file come in";

// A Ferdium service that did not come in.
struct FerdiumSkip {
    std::string name;
    std::string reason;
    // The catalogue recipe that needs the user's own address, for the chrome to offer it.
    std::optional<std::string> recipe;

    bool operator==(const FerdiumSkip&) const = default;
};

// Services counted by how they came in as websites, with the first few names.
struct FerdiumSiteCount {
    std::uint64_t total = 0;
    std::vector<std::string> names;

    bool operator==(const FerdiumSiteCount&) const = default;
};

// The import summary's part that only the mapping knows.
struct FerdiumMapping {
    std::uint64_t existing = 0;
    std::uint64_t skipped_total = 0;
    std::vector<FerdiumSkip> skipped; // the first FERDIUM_SKIPS_LISTED
    // Came in as a plain website at the address the export gave.
    std::optional<FerdiumSiteCount> plain_sites;
    // Came in as a website at the site's usual address, the catalogue having no recipe for it.
    std::optional<FerdiumSiteCount> site_services;

    bool operator==(const FerdiumMapping&) const = default;
};

// Appends to `state` the export's services that it lacks and its workspaces (matched by name), and adds
// the new and the matching services to their workspaces. Never fails: a service that cannot come in is a
// skip, a workspace without a visible name is left out. The services past the export's first 300 are skips
// too, after those of the mapping.
FerdiumMapping build_ferdium_import(const FerdiumExport& export_data, AppState& state);

} // namespace ombrix
