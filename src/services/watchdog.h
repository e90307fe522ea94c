#pragma once

// The main-thread watchdog ("main-watch"): every 2 s a probe is posted to the main thread, and answers of
// 250 ms or more are logged with the part spent waiting for the state lock; late answers within 10 s of a
// logged one are only counted and summed up in one line. While the window is put away it only looks every
// 10 s and sends nothing.

#include "platform/clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ombrix {

class App;

inline constexpr std::chrono::seconds WATCH_EVERY{2};
inline constexpr std::chrono::seconds WATCH_AWAY_EVERY{10};
inline constexpr std::chrono::seconds WATCH_ANSWER_WAIT{10};
inline constexpr std::chrono::milliseconds WATCH_LATE{250};
inline constexpr std::chrono::milliseconds WATCH_LOCK_NOTED{125};
inline constexpr std::chrono::seconds WATCH_QUIET{10};

// What the watchdog says of late answers: one line for the first, a sum for those that follow within 10 s.
class LateAnswers {
public:
    using Instant = platform::Clock::Instant;
    using Duration = platform::Clock::Duration;

    // At the start of a round: the sum of the late answers counted since the logged one, once 10 s have
    // passed since it.
    std::optional<std::string> summary(Instant now);
    // A late answer that took `elapsed`, `lock_wait` of it for the state lock, noted at `now`: its line, or
    // none when it is only counted.
    std::optional<std::string> late(Duration elapsed, Duration lock_wait, bool answered, Instant now);

private:
    Duration m_worst{};
    std::uint32_t m_count = 0;
    std::optional<Instant> m_last_logged;
};

void main_thread_watchdog(App& app);

} // namespace ombrix
