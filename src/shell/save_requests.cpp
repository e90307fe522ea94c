/*
 * Keeps save requests as a count under a mutex, so that a burst of them is taken as one.
 */
#include "shell/save_requests.h"

#include <utility>

namespace ombrix {

void SaveRequestChannel::send()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_waiting;
    }
    m_cv.notify_all();
}

std::size_t SaveRequestChannel::take_all()
{
    std::lock_guard lock(m_mutex);
    // Read and reset under one lock, so no request is lost: after three sends this answers 3, then
    // 0.
    return std::exchange(m_waiting, 0);
}

bool SaveRequestChannel::wait_until(platform::Clock& clock, platform::Clock::Instant deadline)
{
    std::unique_lock lock(m_mutex);
    return clock.wait_until(m_cv, lock, deadline, [&] { return m_waiting > 0; });
}

std::size_t SaveRequestChannel::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

} // namespace ombrix
