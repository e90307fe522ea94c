/*
 * Runs command tasks and blocking jobs on two thread pools and keeps two views of the load: a
 * counter of work posted and not finished, and a list of the threads at work. Both kinds of work
 * go through the same steps, counted when posted and listed once a thread picks them up.
 */
#include "commands/task_runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <thread>

namespace ombrix::commands {

namespace {

// Needed because hardware_concurrency may return 0 when the number of cores is unknown.
constexpr unsigned MIN_TASK_THREADS = 2;
// Blocking jobs mostly wait (on the disk, a dialog, the network), so there are more of them than cores.
constexpr unsigned BLOCKING_THREADS = 16;

// Lets the free functions below look at the runtime without making it; null until process() is
// first called.
std::atomic<TaskRuntime*> g_runtime{nullptr};

} // namespace

TaskRuntime& TaskRuntime::process()
{
    // Never destroyed: tasks may still run while the process ends.
    static TaskRuntime* runtime = [] {
        auto* made = new TaskRuntime();
        g_runtime.store(made);
        return made;
    }();
    return *runtime;
}

TaskRuntime::TaskRuntime()
    : m_tasks(new asio::thread_pool(std::max(MIN_TASK_THREADS, std::thread::hardware_concurrency()))),
      m_blocking(new asio::thread_pool(BLOCKING_THREADS))
{
}

void TaskRuntime::spawn(std::function<void()> task)
{
    // Counted before posting, so queued work already shows and the count cannot drop below zero if
    // the job finishes at once.
    m_in_flight.fetch_add(1);
    asio::post(*m_tasks, [this, task = std::move(task)] {
        enter_running(std::this_thread::get_id());
        task();
        // Unlisted before the count falls: whoever reads a count of zero then finds no thread left
        // over from this task.
        leave_running(std::this_thread::get_id());
        m_in_flight.fetch_sub(1);
    });
}

void TaskRuntime::post_blocking(std::function<void()> job)
{
    m_in_flight.fetch_add(1);
    asio::post(*m_blocking, [this, job = std::move(job)] {
        enter_running(std::this_thread::get_id());
        job();
        leave_running(std::this_thread::get_id());
        m_in_flight.fetch_sub(1);
    });
}

void TaskRuntime::enter_running(std::thread::id thread)
{
    std::lock_guard lock(m_running_mutex);
    m_running.push_back(thread);
}

bool TaskRuntime::leave_running(std::thread::id thread)
{
    std::lock_guard lock(m_running_mutex);
    // Removes a single entry, the first match, so each enter_running needs its own leave_running.
    auto at = std::find(m_running.begin(), m_running.end(), thread);
    if (at == m_running.end())
        return false;
    m_running.erase(at);
    return true;
}

std::vector<std::thread::id> TaskRuntime::running_threads() const
{
    std::lock_guard lock(m_running_mutex);
    return m_running;
}

int tasks_in_flight()
{
    auto* runtime = g_runtime.load();
    return runtime ? runtime->in_flight() : 0;
}

std::vector<std::thread::id> task_threads_running()
{
    auto* runtime = g_runtime.load();
    return runtime ? runtime->running_threads() : std::vector<std::thread::id>{};
}

} // namespace ombrix::commands
