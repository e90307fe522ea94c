#pragma once

// The coalescing of tray-menu refreshes: at most one refresh is on its way at any time, and two refreshes
// start at least a second apart; a change made while one is on its way is picked up by it.

#include "platform/clock.h"
#include "platform/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace ombrix {

inline constexpr std::chrono::milliseconds TRAY_REFRESH_SPACING{1000};

class RefreshTimer {
public:
    explicit RefreshTimer(platform::Clock& clock, platform::Clock::Duration spacing = TRAY_REFRESH_SPACING);
    // A refresh still waiting is dropped; its thread is joined.
    ~RefreshTimer();
    RefreshTimer(const RefreshTimer&) = delete;
    RefreshTimer& operator=(const RefreshTimer&) = delete;

    // Asks for one run of `fire`, from any thread, without blocking. When a run is pending already this
    // does nothing. Otherwise `fire` runs once the spacing since the last run has passed: at once, on the
    // calling thread, when it has passed already, else on a short-lived thread that waits for it. The run
    // is stamped and the pending mark cleared before `fire` is called.
    void request(std::function<void()> fire);

    bool pending() const { return m_pending.load(); }

private:
    void run(const std::function<void()>& fire);

    platform::Clock& m_clock;
    const platform::Clock::Duration m_spacing;
    std::atomic<bool> m_pending{false};

    std::mutex m_mutex; // the stamp and the cancel mark
    std::condition_variable m_cancelled_cv;
    std::optional<platform::Clock::Instant> m_refreshed_at;
    bool m_cancelled = false;

    std::mutex m_thread_mutex; // taken alone, around the waiting thread's handle
    platform::Thread m_thread;
};

} // namespace ombrix
