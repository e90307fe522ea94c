/*
 * Decides whether a password attempt may go ahead, and counts it if so. The AppState overloads
 * hold the rules and report changes; the Shared ones add the save request.
 */
#include "lock/unlock_throttle.h"

#include "shell/shared.h"
#include "state/app_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace ombrix::lock {

std::optional<std::string> unlock_throttle(AppState& state, std::uint64_t now_s, bool& changed)
{
    changed = false;
    // Strictly later: at the very second the wait ends, an attempt is let through.
    if (state.unlock_after && *state.unlock_after > now_s) {
        std::uint64_t cap = now_s + LONGEST_WAIT_S;
        if (*state.unlock_after > cap)
            state.unlock_after = cap;
        return fmt::format("Too many tries. Try again in {} s", *state.unlock_after - now_s);
    }
    // Stops at the largest value; wrapping to 0 would hand out free attempts again.
    if (state.unlock_fails < std::numeric_limits<std::uint32_t>::max())
        ++state.unlock_fails;
    if (state.unlock_fails > FREE_ATTEMPTS) {
        // Five fails give k = 0 and 30 s, eight give 3 and 240 s; from nine on k stays 4, and 480
        // s is cut to 300.
        std::uint32_t k = std::min<std::uint32_t>(state.unlock_fails - (FREE_ATTEMPTS + 1), 4);
        state.unlock_after = now_s + std::min<std::uint64_t>(FIRST_WAIT_S << k, LONGEST_WAIT_S);
    }
    changed = true;
    return std::nullopt;
}

std::optional<std::string> unlock_throttle(Shared& shared, std::uint64_t now_s)
{
    bool changed = false;
    auto refusal = unlock_throttle(shared.state, now_s, changed);
    if (changed)
        shared.request_save();
    return refusal;
}

bool reset_unlock_attempts(AppState& state)
{
    if (state.unlock_fails == 0 && !state.unlock_after)
        return false;
    state.unlock_fails = 0;
    state.unlock_after.reset();
    return true;
}

void reset_unlock_attempts(Shared& shared)
{
    if (reset_unlock_attempts(shared.state))
        shared.request_save();
}

} // namespace ombrix::lock
