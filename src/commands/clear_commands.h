#pragma once

// Resetting one service from its details: all its web data, or only its disk cache. A service with a view
// goes through the view's store on the main thread; one without is worked on disk, held out of the view
// loader meanwhile.

#include "commands/command_table.h"

#include <chrono>
#include <string_view>

namespace ombrix::commands {

inline constexpr std::chrono::seconds DATA_CLEAR_DEADLINE{30};
inline constexpr std::string_view DATA_CLEAR_TIMED_OUT = "clearing the data timed out";
inline constexpr std::string_view DATA_CLEAR_FAILED = "clearing the data failed";
inline constexpr std::string_view NO_DISK_CACHE = "This service keeps no cache on disk";

Answer clear_service_data(CommandContext& ctx);
Answer clear_service_cache(CommandContext& ctx);

} // namespace ombrix::commands
