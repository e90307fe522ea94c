#include "shell/tray_refresh_timer.h"

#include "base/log.h"
#include "shell/background_thread.h"

namespace ombrix {

RefreshTimer::RefreshTimer(platform::Clock& clock, platform::Clock::Duration spacing)
    : m_clock(clock), m_spacing(spacing)
{
}

RefreshTimer::~RefreshTimer()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_cancelled_cv.notify_all();
    std::lock_guard lock(m_thread_mutex);
    m_thread.join();
}

void RefreshTimer::run(const std::function<void()>& fire)
{
    {
        std::lock_guard lock(m_mutex);
        m_refreshed_at = m_clock.monotonic();
    }
    m_pending.store(false);
    fire();
}

void RefreshTimer::request(std::function<void()> fire)
{
    if (m_pending.exchange(true))
        return;

    bool at_once = false;
    platform::Clock::Instant due;
    {
        std::lock_guard lock(m_mutex);
        auto now = m_clock.monotonic();
        at_once = !m_refreshed_at || now - *m_refreshed_at >= m_spacing;
        due = at_once ? now : *m_refreshed_at + m_spacing;
    }
    if (at_once) {
        run(fire);
        return;
    }

    std::lock_guard thread_lock(m_thread_mutex);
    // The thread of the previous wait has run its refresh (nothing was pending), so this join is short.
    m_thread.join();
    // Counted as work until its refresh is posted: woken at its time, it has left the clock but not yet posted,
    // and a driver that waits for the program's threads to settle must not take that for quiet.
    count_background_work(+1);
    auto thread = platform::spawn_thread("tray-refresh", 0, [this, due, fire] {
        std::unique_lock lock(m_mutex);
        if (!m_clock.wait_until(m_cancelled_cv, lock, due, [this] { return m_cancelled; })) {
            lock.unlock();
            run(fire);
        }
        count_background_work(-1);
    });
    if (!thread) {
        count_background_work(-1);
        // A refresh a little early is better than a menu that stays behind.
        log_line("tray menu: refreshing at once, no timer thread (" + thread.error() + ")");
        run(fire);
        return;
    }
    m_thread = std::move(*thread);
}

} // namespace ombrix
