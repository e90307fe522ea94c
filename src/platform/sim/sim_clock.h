#pragma once

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ombrix::platform::sim {

// 2026-01-01 00:00 UTC in the units of Clock::wall_filetime.
inline constexpr std::uint64_t SIM_START_WALL_FILETIME = FILETIME_UNIX_EPOCH + 1'767'225'600ULL * 10'000'000ULL;

// A clock that only moves when a test moves it. Sleeps and waits started from other threads end when the
// test advances the clock past their end, so hours of timers run in microseconds and in the same order on
// every run.
class SimClock final : public Clock {
public:
    // Far enough from the steady clock's zero that code subtracting small durations stays in range.
    static constexpr Instant START = Instant{} + std::chrono::hours(24 * 365);

    Instant monotonic() const override;
    std::uint64_t wall_filetime() const override;

    // Blocks until the clock has been advanced to at least now + d; returns at once when d <= 0. On the
    // thread given to advance_on_sleep_of, advances the clock by d itself and returns.
    void sleep_for(Duration d) override;

    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                    const std::function<bool()>& ready) override;

    // Ends when the wall clock is moved to `due` (an advance, a jump or a set) or the monotonic clock passes
    // now + bound.
    bool wait_wall(std::uint64_t due, Duration bound) override;

    // Moves monotonic and wall time forward by `d` and wakes every sleeper and waiter whose end has come.
    // A negative `d` is a broken invariant (monotonic time never goes back) and aborts.
    void advance(Duration d);

    // Wall time only, as when the user or a time server sets the system clock, or the machine resumes from
    // suspend. The wall saturates at 0 (1601) and at the maximum instead of wrapping.
    void set_wall_filetime(std::uint64_t v);
    void jump_wall(Duration d);

    // For a driver whose own thread is the one that advances the clock and also runs code that sleeps (the
    // scenario driver's main thread during the start-up): a sleep there could never end, so it moves the
    // clock forward by its length instead, waking whatever falls due on the way. Waits on that thread are
    // left as they are: they end when their condition is met, which another thread may do at any moment,
    // and ending them early would make a run depend on timing.
    void advance_on_sleep_of(std::thread::id thread);

    // Called on the advancing thread after each advance, outside the clock's lock, with the new time: for
    // simulated parts whose events fall due with time (page loads). One observer; none removes it.
    void set_advance_observer(std::function<void(Instant now)> observer);

    // Threads currently blocked in sleep_for or wait_until on this clock.
    std::size_t sleepers() const;

    // Something the blocked threads may be waiting for has happened outside this clock (a job of the main
    // loop ran, for one): each waiter counts as awake again until it has checked its condition since.
    void note_activity();

    // Every blocked thread is truly asleep: no sleep has reached its end, and every waiter has found its
    // condition false and its deadline ahead since the last advance, activity or new sleeper. A thread
    // that was woken but has not run yet is not asleep, however long a busy machine keeps it from running.
    bool all_asleep() const;

    // All at one instant: each of `threads` is blocked on this clock, at least `others` more threads are
    // blocked too, and all of them are asleep as all_asleep says. Asked in separate calls, a waiter could
    // leave its wait between them and be counted both as blocked and as having nothing left to check.
    bool settled(const std::vector<std::thread::id>& threads, std::size_t others) const;

    // Blocks the test thread (in real time, at most `limit`) until at least `n` threads are blocked on this
    // clock, so that an advance is known to reach them. Answers false when the limit passed first. The
    // default only ends a hang: a busy machine may take long to bring a thread to its wait.
    bool wait_for_sleepers(std::size_t n, std::chrono::milliseconds limit = std::chrono::minutes(5)) const;

private:
    void advance_locked(Duration d);
    void add_wall_nanoseconds(__int128 ns);
    void wall_moved_locked();
    void sleepers_changed(int delta);
    bool all_asleep_locked() const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_sleepers_cv;
    std::condition_variable m_advanced_cv;
    Instant m_now = START;
    std::uint64_t m_wall = SIM_START_WALL_FILETIME;
    // Nanoseconds below one wall tick, carried so that many small advances add up exactly.
    std::int64_t m_wall_sub_tick_ns = 0;
    std::size_t m_sleepers = 0;
    std::optional<std::thread::id> m_self_advancing;
    // Condition variables of callers blocked in wait_until; advance notifies them. Kept under m_mutex, which
    // a waiter takes before leaving, so a notified variable is always still alive.
    std::vector<std::condition_variable*> m_waiting;
    // For all_asleep: the end of every sleep, and the generation at which each waiter last found its
    // condition false.
    std::vector<const Instant*> m_sleep_ends;
    // The wall-clock ends of the wall waits: one that has come is not asleep.
    std::vector<const std::uint64_t*> m_wall_dues;
    std::vector<const std::uint64_t*> m_checked;
    // One entry per blocked call.
    std::vector<std::thread::id> m_blocked_threads;
    // Counts advances, activities and new sleepers.
    std::uint64_t m_generation = 1;
    std::function<void(Instant)> m_advance_observer;
};

} // namespace ombrix::platform::sim
