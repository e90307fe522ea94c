#pragma once

#include "platform/clock.h"

#include <cstdint>

namespace ombrix {

// Milliseconds of the wall clock since 1970-01-01 00:00 UTC, rounded down; 0 while the clock reads earlier.
std::uint64_t now_ms(const platform::Clock& clock);

// now_ms on the log's clock (the real clock unless a test replaced it).
std::uint64_t now_ms();

// Whole seconds of the wall clock since 1970-01-01 00:00 UTC; 0 while the clock reads earlier.
std::uint64_t unix_seconds(const platform::Clock& clock);

} // namespace ombrix
