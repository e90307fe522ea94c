#pragma once

// `RuntimeStatus`: one service's live status as the chrome reads it (the `runtime` event and get_runtime).

#include "shell/neighbour_records.h"

#include <string>
#include <string_view>

namespace ombrix::commands {

// The keys in their fixed order; `favicon` only when asked for, null when the record has none.
std::string runtime_status_json(std::string_view service_id, const ServiceRuntime& runtime, bool include_favicon);

} // namespace ombrix::commands
