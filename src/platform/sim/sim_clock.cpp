/*
 * Keeps a simulated monotonic and wall time, and the records of the threads blocked on them, under
 * one mutex. A call that blocks puts pointers to its own locals in the lists and takes them out
 * before it returns. Moving either time raises m_generation and notifies the blocked threads, and
 * each waiter in wait_until records the generation at which it last found nothing to do.
 * all_asleep and settled compare these records, which tells a driver when an advance has been
 * fully worked through.
 */
#include "platform/sim/sim_clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ombrix::platform::sim {

namespace {
constexpr std::int64_t NANOSECONDS_PER_TICK = 100;

// An advance from another thread may be notified in the instant between a waiter's check of the time and
// its wait (the waiter holds its own mutex, not ours). Waiting in short real slices bounds that lost
// wake-up to one slice.
constexpr auto RECHECK_SLICE = std::chrono::milliseconds(2);
} // namespace

Clock::Instant SimClock::monotonic() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::uint64_t SimClock::wall_filetime() const
{
    std::lock_guard lock(m_mutex);
    return m_wall;
}

void SimClock::sleep_for(Duration d)
{
    if (d <= Duration::zero())
        return;
    std::unique_lock lock(m_mutex);
    if (m_self_advancing == std::this_thread::get_id()) {
        advance_locked(d);
        // Copied under the lock and called after it is released, so the observer may use the clock
        // itself without deadlocking.
        auto observer = m_advance_observer;
        Instant now = m_now;
        lock.unlock();
        if (observer)
            observer(now);
        return;
    }
    Instant end = m_now + d;
    // The list points at a local of this call. It is erased under the same mutex before the call
    // returns, so all_asleep_locked does not read a dead frame.
    m_sleep_ends.push_back(&end);
    sleepers_changed(+1);
    m_advanced_cv.wait(lock, [&] { return m_now >= end; });
    m_sleep_ends.erase(std::find(m_sleep_ends.begin(), m_sleep_ends.end(), &end));
    sleepers_changed(-1);
}

bool SimClock::wait_wall(std::uint64_t due, Duration bound)
{
    std::unique_lock lock(m_mutex);
    if (m_self_advancing == std::this_thread::get_id()) {
        // Moves by the whole bound even when due lies nearer: with due 10 seconds ahead and a
        // bound of 60, the clock moves 60. Nothing moves when due has already come.
        if (m_wall < due && bound > Duration::zero())
            advance_locked(bound);
        auto observer = m_advance_observer;
        Instant now = m_now;
        lock.unlock();
        if (observer)
            observer(now);
        return true;
    }
    Instant end = m_now + bound;
    m_sleep_ends.push_back(&end);
    m_wall_dues.push_back(&due);
    sleepers_changed(+1);
    // Both ends are checked because a jump or set of the wall clock leaves m_now alone, and could
    // otherwise not end this wait.
    m_advanced_cv.wait(lock, [&] { return m_now >= end || m_wall >= due; });
    m_sleep_ends.erase(std::find(m_sleep_ends.begin(), m_sleep_ends.end(), &end));
    m_wall_dues.erase(std::find(m_wall_dues.begin(), m_wall_dues.end(), &due));
    sleepers_changed(-1);
    return true;
}

bool SimClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                          const std::function<bool()>& ready)
{
    // Generations start at 1, so 0 marks a waiter that has not checked its condition yet and
    // counts as awake.
    std::uint64_t checked = 0; // under m_mutex
    {
        std::lock_guard guard(m_mutex);
        m_waiting.push_back(&cv);
        m_checked.push_back(&checked);
        sleepers_changed(+1);
    }
    bool answer = false;
    while (true) {
        // Taken before the condition is read: whatever bumped it later may have changed the condition.
        std::uint64_t generation = 0;
        {
            std::lock_guard guard(m_mutex);
            generation = m_generation;
        }
        // Runs with the caller's lock held and m_mutex free, so the condition may read this clock.
        // It comes before the deadline check, so a condition met exactly at the deadline still
        // answers true.
        if (ready()) {
            answer = true;
            break;
        }
        if (monotonic() >= deadline) {
            answer = false;
            break;
        }
        {
            std::lock_guard guard(m_mutex);
            // Stores the generation read before the check, not the current one. If the clock moved
            // from 7 to 8 during the check, 7 is stored and the waiter still counts as awake.
            checked = generation;
        }
        cv.wait_for(lock, RECHECK_SLICE);
    }
    {
        std::lock_guard guard(m_mutex);
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &cv));
        m_checked.erase(std::find(m_checked.begin(), m_checked.end(), &checked));
        sleepers_changed(-1);
    }
    return answer;
}

void SimClock::advance(Duration d)
{
    if (d < Duration::zero()) {
        std::fputs("SimClock::advance: monotonic time cannot go back\n", stderr);
        std::abort();
    }
    std::function<void(Instant)> observer;
    Instant now;
    {
        std::lock_guard lock(m_mutex);
        advance_locked(d);
        observer = m_advance_observer;
        now = m_now;
    }
    if (observer)
        observer(now);
}

void SimClock::set_advance_observer(std::function<void(Instant now)> observer)
{
    std::lock_guard lock(m_mutex);
    m_advance_observer = std::move(observer);
}

void SimClock::advance_locked(Duration d)
{
    // Raised even for an advance of zero, so waiters must check again before all_asleep holds.
    ++m_generation;
    m_now += d;
    add_wall_nanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
    m_advanced_cv.notify_all();
    for (auto* cv : m_waiting)
        cv->notify_all();
}

void SimClock::advance_on_sleep_of(std::thread::id thread)
{
    std::lock_guard lock(m_mutex);
    m_self_advancing = thread;
}

void SimClock::set_wall_filetime(std::uint64_t v)
{
    std::lock_guard lock(m_mutex);
    m_wall = v;
    // The set value is a whole tick count, so a remainder carried from earlier advances would
    // shift later ones.
    m_wall_sub_tick_ns = 0;
    wall_moved_locked();
}

void SimClock::jump_wall(Duration d)
{
    std::lock_guard lock(m_mutex);
    add_wall_nanoseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
    wall_moved_locked();
}

void SimClock::wall_moved_locked()
{
    ++m_generation;
    m_advanced_cv.notify_all();
    // Wakes the waiters in wait_until too, since their conditions may depend on wall time, though
    // their deadlines do not.
    for (auto* cv : m_waiting)
        cv->notify_all();
}

void SimClock::add_wall_nanoseconds(__int128 ns)
{
    // Computed in nanoseconds, 128 bits wide because the largest wall value times 100 does not fit
    // in 64. With wall 10, remainder 70 and 50 added, the total of 1120 gives wall 11 and
    // remainder 20.
    __int128 total_ns = static_cast<__int128>(m_wall) * NANOSECONDS_PER_TICK + m_wall_sub_tick_ns + ns;
    constexpr __int128 max_ns = static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()) * NANOSECONDS_PER_TICK;
    if (total_ns <= 0) {
        m_wall = 0;
        m_wall_sub_tick_ns = 0;
    } else if (total_ns >= max_ns) {
        m_wall = std::numeric_limits<std::uint64_t>::max();
        m_wall_sub_tick_ns = 0;
    } else {
        m_wall = static_cast<std::uint64_t>(total_ns / NANOSECONDS_PER_TICK);
        m_wall_sub_tick_ns = static_cast<std::int64_t>(total_ns % NANOSECONDS_PER_TICK);
    }
}

void SimClock::note_activity()
{
    std::lock_guard lock(m_mutex);
    // Notifies nobody: waiters in wait_until notice within one RECHECK_SLICE, and until then they
    // count as awake.
    ++m_generation;
}

bool SimClock::all_asleep() const
{
    std::lock_guard lock(m_mutex);
    return all_asleep_locked();
}

bool SimClock::all_asleep_locked() const
{
    // A sleep whose end has come stays listed until its thread runs again, so a woken thread that
    // has not yet been scheduled is seen as awake.
    for (const Instant* end : m_sleep_ends)
        if (*end <= m_now)
            return false;
    for (const std::uint64_t* due : m_wall_dues)
        if (*due <= m_wall)
            return false;
    for (const std::uint64_t* seen : m_checked)
        if (*seen != m_generation)
            return false;
    return true;
}

bool SimClock::settled(const std::vector<std::thread::id>& threads, std::size_t others) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& id : threads)
        if (std::find(m_blocked_threads.begin(), m_blocked_threads.end(), id) == m_blocked_threads.end())
            return false;
    // The sum counts the named threads as well: with 2 threads and 1 other, at least 3 blocked
    // calls are needed.
    return m_sleepers >= threads.size() + others && all_asleep_locked();
}

// Needs m_mutex held, as it changes the counter, the thread list and the generation together.
// Leaving a wait does not raise the generation; entering one does.
void SimClock::sleepers_changed(int delta)
{
    // Always called on the thread that blocks or unblocks.
    if (delta > 0)
        m_blocked_threads.push_back(std::this_thread::get_id());
    else
        m_blocked_threads.erase(
            std::find(m_blocked_threads.begin(), m_blocked_threads.end(), std::this_thread::get_id()));
    // A thread that goes to sleep may have just changed what the others wait for.
    if (delta > 0)
        ++m_generation;
    // Goes through a signed type so that a delta of -1 subtracts.
    m_sleepers = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(m_sleepers) + delta);
    m_sleepers_cv.notify_all();
}

std::size_t SimClock::sleepers() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepers;
}

bool SimClock::wait_for_sleepers(std::size_t n, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked first, so the call returns at once when enough threads are already
    // blocked.
    return m_sleepers_cv.wait_for(lock, limit, [&] { return m_sleepers >= n; });
}

} // namespace ombrix::platform::sim
