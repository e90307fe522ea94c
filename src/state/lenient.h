#pragma once

// Tolerant reading of stored records (state.json, backups): every value is judged on its own. A value of
// the wrong type gives its default and the note "reset a bad value in state: {}"; a list entry that cannot
// be read is left out with "skipped a bad entry in state: {}". Only a list key holding something other
// than a list or null is an error, since nothing of the list can be judged.

#include "base/json.h"
#include "state/saved_download.h"
#include "state/service.h"
#include "state/settings.h"
#include "state/value_read.h"
#include "state/workspace.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ombrix {

bool lenient_bool_from_value(const json::Value& v);
std::uint32_t lenient_u32_from_value(const json::Value& v);
std::optional<std::uint64_t> lenient_opt_u64_from_value(const json::Value& v);
std::optional<std::string> lenient_opt_string_from_value(const json::Value& v);

// null gives no entries, an array its elements; anything else is an error.
ReadResult<std::span<const json::Value>> value_to_array(const json::Value& v);

ReadResult<std::vector<std::string>> lenient_string_list_from_value(const json::Value& v);
// Bad download entries are left out and never counted.
ReadResult<std::vector<SavedDownload>> lenient_downloads_from_value(const json::Value& v);

// Whether services and workspaces left out raise this thread's left_out_counts.
enum class CountLeftOut { no, yes };

std::vector<Service> read_lenient_services(std::span<const json::Value> entries, CountLeftOut count);
std::vector<Workspace> read_lenient_workspaces(std::span<const json::Value> entries, CountLeftOut count);

// A stored `settings` value: patched key by key onto what an empty object reads as (so `defaultsRev` is 0
// unless stored). A state without the key uses settings_default() instead.
Settings lenient_settings_from_value(const json::Value& v);

} // namespace ombrix
