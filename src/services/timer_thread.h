#pragma once

// The timer thread: one thread, named "timer", that runs small jobs at their time, for the status throttle
// and the delayed status of an address change. Jobs run one after another on it and must not block for long.

#include "platform/clock.h"
#include "platform/threads.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ombrix {

class TimerThread {
public:
    using Action = std::function<void()>;

    explicit TimerThread(platform::Clock& clock);
    // stop().
    ~TimerThread();

    // The thread ends after the job in progress and is joined; the jobs it still holds are dropped, and later
    // ones are refused without a word. Not from a job of the thread itself.
    void stop();
    TimerThread(const TimerThread&) = delete;
    TimerThread& operator=(const TimerThread&) = delete;

    // Hands `action` over to run at `deadline` (at once when it has passed). The thread starts with the first
    // job. Never blocks; when no thread can be started, the action runs at once on the calling thread.
    void schedule(platform::Clock::Instant deadline, Action action);

private:
    void body();

    platform::Clock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::pair<platform::Clock::Instant, Action>> m_incoming;
    bool m_closed = false;
    bool m_started = false;
    // Waiting without a deadline, and so not counted as running (count_background_work).
    bool m_idle = false;
    platform::Thread m_thread;
};

} // namespace ombrix
