#pragma once

// Pausing notifications until a moment: an hour, three hours, the next 08:00 local time, or 08:00 tomorrow.

#include "state/settings.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

inline constexpr std::uint64_t LONGEST_PAUSE_MS = 7ull * 24 * 3600 * 1000;

// The end of a pause of this kind begun at `now_ms`, in Unix milliseconds, by the process's local time
// zone: "unknown pause" for another kind or a local time that does not exist, "bad pause time" for an
// end outside (now, now + 7 days].
std::expected<std::uint64_t, std::string> pause_end(std::string_view kind, std::uint64_t now_ms);

// Sets (or, without a kind, clears) the pause, saves and applies it; the settings after the change.
std::expected<Settings, std::string> pause_notifications_until(App& app, const std::optional<std::string>& kind);

// With a kind ("hour", "hours3", "morning", "tomorrow") pauses notifications until the end of that pause;
// without one ends the pause.
std::expected<void, std::string> pause_until(App& app, std::optional<std::string> kind);

} // namespace ombrix
