#pragma once

// The attempt counter behind every password check: from the fifth attempt since the last success, a wait
// of 30 s that doubles with each further attempt up to 300 s. The counters live in the saved state, so a
// wait outlasts a restart; a stored end further away than 300 s (a clock set back) is cut to 300 s.
// Both functions are called with the state lock held.

#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {
class Shared;
struct AppState;
}

namespace ombrix::lock {

inline constexpr std::uint32_t FREE_ATTEMPTS = 4;
inline constexpr std::uint64_t FIRST_WAIT_S = 30;
inline constexpr std::uint64_t LONGEST_WAIT_S = 300;

// The refusal, "Too many tries. Try again in {} s", while a wait runs (the attempt then counts for nothing);
// otherwise counts the attempt, starts the wait it earns and answers none. `now_s` is Unix seconds.
// `changed` is set when the counters changed and must be saved.
std::optional<std::string> unlock_throttle(AppState& state, std::uint64_t now_s, bool& changed);
// With a save request for a change.
std::optional<std::string> unlock_throttle(Shared& shared, std::uint64_t now_s);

// Clears both counters; true when they held anything.
bool reset_unlock_attempts(AppState& state);
// With a save request for a change.
void reset_unlock_attempts(Shared& shared);

} // namespace ombrix::lock
