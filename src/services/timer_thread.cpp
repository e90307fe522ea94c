/*
 * Runs actions at their deadlines on one thread, started by the first job. schedule() queues under
 * the mutex and wakes body(), which moves jobs to its own list and runs the due ones. The
 * background work count covers the thread while it has jobs, not while it is idle.
 */
#include "services/timer_thread.h"

#include "base/log.h"
#include "shell/background_thread.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace ombrix {

TimerThread::TimerThread(platform::Clock& clock) : m_clock(clock) {}

TimerThread::~TimerThread()
{
    stop();
}

// Jobs still waiting for their deadline are dropped; an action already running is finished first,
// as stop() joins the thread.
void TimerThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void TimerThread::schedule(platform::Clock::Instant deadline, Action action)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_closed)
            return;
        m_incoming.emplace_back(deadline, std::move(action));
        if (m_started) {
            // The count goes up here, not when the thread wakes, so a job queued for an idle
            // thread is counted at once. Clearing m_idle keeps body() from counting it twice.
            if (std::exchange(m_idle, false))
                count_background_work(+1);
            m_cv.notify_all();
            return;
        }
        m_started = true;
        // Counted from here: the first job is work the thread has before it runs.
        count_background_work(+1);
        // The mutex is still held, so body() cannot look at the queue until this call is done with
        // it.
        auto thread = platform::spawn_thread("timer", 0, [this] { body(); });
        if (thread) {
            m_thread = std::move(*thread);
            return;
        }
        count_background_work(-1);
        m_started = false;
        log_line("timer: running a job at once, no thread (" + thread.error() + ")");
        action = std::move(m_incoming.back().second);
        m_incoming.pop_back();
    }
    action();
}

void TimerThread::body()
{
    std::vector<std::pair<platform::Clock::Instant, Action>> held;
    std::unique_lock lock(m_mutex);
    while (!m_closed) {
        for (auto& job : m_incoming)
            held.push_back(std::move(job));
        m_incoming.clear();

        auto now = m_clock.monotonic();
        std::vector<Action> due;
        std::vector<std::pair<platform::Clock::Instant, Action>> kept;
        for (auto& job : held) {
            if (job.first <= now)
                due.push_back(std::move(job.second));
            else
                kept.push_back(std::move(job));
        }
        held = std::move(kept);
        if (!due.empty()) {
            // Actions run unlocked, so one may call schedule() itself.
            lock.unlock();
            for (auto& action : due)
                action();
            lock.lock();
            continue;
        }
        auto has_news = [this] { return m_closed || !m_incoming.empty(); };
        if (!held.empty()) {
            auto earliest = std::min_element(held.begin(), held.end(),
                                             [](const auto& a, const auto& b) { return a.first < b.first; })->first;
            m_clock.wait_until(m_cv, lock, earliest, has_news);
        } else {
            // Nothing to do until a job comes: the thread is idle, not asleep on the clock.
            m_idle = true;
            count_background_work(-1);
            m_cv.wait(lock, has_news);
            if (std::exchange(m_idle, false))
                count_background_work(+1);
        }
    }
    // Balances the count also after a stop while idle: waking added 1, and this takes it away.
    count_background_work(-1);
}

} // namespace ombrix
