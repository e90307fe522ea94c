#pragma once

#include "platform/main_loop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ombrix::platform::sim {

// The main loop of the simulated platform. By default nothing runs until the test steps the loop from the
// main thread (the thread that built it, or the last one bound); with start_thread() a thread of its own
// runs it instead, for tests whose workers wait in MainLoop::call.
class SimMainLoop final : public MainLoop {
public:
    explicit SimMainLoop(Clock& clock);
    ~SimMainLoop() override; // stops the loop thread, then closes
    SimMainLoop(const SimMainLoop&) = delete;
    SimMainLoop& operator=(const SimMainLoop&) = delete;

    bool post(Job job) override;
    bool on_main_thread() const override;
    Clock& clock() override;

    // Makes the calling thread the main thread.
    void bind_to_current_thread();

    // Runs queued jobs, those posted by the jobs themselves included, until the queue is empty, the loop is
    // stalled or closed. Answers how many ran. Called on the main thread only, and not while the loop
    // thread runs.
    std::size_t run_pending();

    // Runs jobs one at a time, waiting for other threads to post more, until `pred()` holds; answers
    // pred()'s last value. Stops early when `max_jobs` ran, when the loop is stalled or closed, or when no
    // job arrived for a minute of real time (so a broken test fails instead of hanging).
    bool run_until(const std::function<bool()>& pred, std::size_t max_jobs = 10'000);

    // A stalled loop runs nothing (jobs stay queued) until unstall(), as a busy or hung main thread would.
    void stall();
    void unstall();

    // Ends the loop for good: queued jobs are destroyed without running, so that callers waiting in
    // MainLoop::call learn "closed", and later posts answer false.
    void close();
    bool closed() const;

    std::size_t pending() const;

    // A dedicated thread becomes the main thread and runs jobs as they come (unless stalled).
    // stop_thread() joins it after the job in progress and binds the loop to the calling thread again.
    void start_thread();
    void stop_thread();

private:
    bool pop_runnable(Job& job);
    void thread_body();

    Clock& m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queue;
    bool m_stalled = false;
    bool m_closed = false;
    bool m_stop_thread = false;
    std::atomic<std::thread::id> m_main_thread;
    std::thread m_thread;
};

} // namespace ombrix::platform::sim
