#pragma once

// The state of a first start, tuned to the computer's memory.

#include "state/app_state.h"

#include <cstdint>
#include <optional>

namespace ombrix {

// Every field at its default, then the background-view limit, the sleep time, hardware acceleration and
// the check-while-asleep interval chosen by the total physical memory in bytes (none: the query failed).
AppState fresh_state(std::optional<std::uint64_t> total_memory);

// The total physical memory as the system reports it, or none when it cannot tell.
std::optional<std::uint64_t> system_total_memory();

} // namespace ombrix
