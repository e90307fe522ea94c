#pragma once

// The process's async task runtime: a pool of worker threads for command tasks and a separate pool for
// blocking work (files, dialogs, hashing, network), so that a task waiting on the disk never holds up
// the others. Made on first use; it lives until the process ends.

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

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
        // The value is ready before the task is counted in again; the task goes on only after both.
        auto counted_in = std::make_shared<std::promise<void>>();
        auto resumed = counted_in->get_future();
        const auto task_thread = std::this_thread::get_id();
        const bool was_counted = leave_running(task_thread);
        post_blocking([this, job, counted_in, task_thread, was_counted] {
            (*job)();
            if (was_counted)
                enter_running(task_thread);
            m_in_flight.fetch_add(1);
            counted_in->set_value();
        });
        m_in_flight.fetch_sub(1);
        resumed.wait();
        return result.get();
    }

    // Tasks and blocking jobs that are running now (the scenario driver waits for them to settle).
    int in_flight() const { return m_in_flight.load(); }

    // The threads running a task or blocking job now. A task queued but not begun counts in in_flight()
    // without a thread here, so the two differ until every counted task has a thread.
    std::vector<std::thread::id> running_threads() const;

private:
    TaskRuntime();
    void post_blocking(std::function<void()> job);
    void enter_running(std::thread::id thread);
    // False when `thread` runs no task (run_blocking called from elsewhere).
    bool leave_running(std::thread::id thread);

    asio::thread_pool* m_tasks;
    asio::thread_pool* m_blocking;
    std::atomic<int> m_in_flight{0};
    mutable std::mutex m_running_mutex;
    std::vector<std::thread::id> m_running;
};

// TaskRuntime::process().in_flight(), without creating the runtime when nothing has used it yet.
int tasks_in_flight();

// TaskRuntime::process().running_threads(), likewise.
std::vector<std::thread::id> task_threads_running();

} // namespace ombrix::commands
