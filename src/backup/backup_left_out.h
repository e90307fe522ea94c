#pragma once

// What reading a backup left out of the file's own list of services, so that an import says so rather than
// counting only what came through: entries that could not be read, and services the repair dropped for a bad
// id or an address that is not a web one. A service that repeats the id of an earlier one of the file is the
// same service again, not one left out.

#include "backup/import_summary.h"
#include "base/json.h"
#include "state/service.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::size_t BACKUP_SKIPS_LISTED = 10;
inline constexpr std::string_view SKIP_UNREADABLE = "it can\u2019t be read";

struct LeftOutServices {
    std::uint64_t total = 0;
    // The first BACKUP_SKIPS_LISTED of them, in file order, each with the name it would have had.
    std::vector<SkippedImport> listed;
    // Services of the file that repeat the id of an earlier one.
    std::uint64_t repeats = 0;
};

// `listed` is the file's `services` value as it stood; `kept` the services its reading and repair kept.
LeftOutServices left_out_services(const json::Value& listed, const std::vector<Service>& kept);

} // namespace ombrix
