#pragma once

// The process's async task runtime: a pool of worker threads for command tasks and a separate pool for
// blocking work (files, dialogs, hashing, network), so that a task waiting on the disk never holds up
// the others. Made on first use; it lives until the process ends.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace asio {
class thread_pool;
}

namespace ombrix::commands {

class TaskRuntime {
public:
    static TaskRuntime& process();

    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    // Starts `task` on the task pool; nobody waits for it.
    void spawn(std::function<void()> task);

    // From a task: runs `fn` on the blocking pool and waits for its value. While it waits the task does
    // not count as running (tasks_in_flight), the blocking job does. The job counts the task in again
    // before its own count ends, so the runtime never looks idle between the value and the task going on
    // with it (a look in that gap would take a task about to answer for one that is done).
    template <class F>
    auto run_blocking(F&& fn) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        auto job = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto result = job->get_future();
        post_blocking([this, job] {
            (*job)();
            m_in_flight.fetch_add(1);
        });
        m_in_flight.fetch_sub(1);
        result.wait();
        return result.get();
    }

    // Tasks and blocking jobs that are running now (the scenario driver waits for them to settle).
    int in_flight() const { return m_in_flight.load(); }

private:
    TaskRuntime();
    void post_blocking(std::function<void()> job);

    asio::thread_pool* m_tasks;
    asio::thread_pool* m_blocking;
    std::atomic<int> m_in_flight{0};
};

// TaskRuntime::process().in_flight(), without creating the runtime when nothing has used it yet.
int tasks_in_flight();

} // namespace ombrix::commands
