/*
 * Keeps a count instead of a queue of messages, since a request carries no data. send and close
 * change the state under the mutex and then wake the receiver. wait leaves the count alone, so
 * take_all must follow Wait::request, or the next wait returns at once.
 */
#include "state/save_requests.h"

#include <chrono>
#include <utility>

namespace ombrix {

namespace {
// Waits without a limit go in slices, so that no deadline arithmetic reaches the end of the clock's range.
constexpr auto UNLIMITED_SLICE = std::chrono::hours(1);
} // namespace

void SaveRequestQueue::send()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        ++m_waiting;
    }
    m_cv.notify_all();
}

void SaveRequestQueue::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_cv.notify_all();
}

SaveRequestReceiver::Wait SaveRequestQueue::wait(platform::Clock& clock,
                                                 std::optional<platform::Clock::Instant> deadline)
{
    std::unique_lock lock(m_mutex);
    auto ready = [&] { return m_waiting > 0 || m_closed; };
    while (true) {
        auto until = deadline ? *deadline : clock.monotonic() + UNLIMITED_SLICE;
        // The count is looked at before the closed flag, so requests sent before close are still
        // answered.
        if (clock.wait_until(m_cv, lock, until, ready))
            return m_waiting > 0 ? Wait::request : Wait::closed;
        if (deadline)
            return Wait::timeout;
    }
}

std::size_t SaveRequestQueue::take_all()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_waiting, 0);
}

std::size_t SaveRequestQueue::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace ombrix
