#include "commands/task_runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <thread>

namespace ombrix::commands {

namespace {

constexpr unsigned MIN_TASK_THREADS = 2;
// Blocking jobs mostly wait (on the disk, a dialog, the network), so there are more of them than cores.
constexpr unsigned BLOCKING_THREADS = 16;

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
    m_in_flight.fetch_add(1);
    asio::post(*m_tasks, [this, task = std::move(task)] {
        task();
        m_in_flight.fetch_sub(1);
    });
}

void TaskRuntime::post_blocking(std::function<void()> job)
{
    m_in_flight.fetch_add(1);
    asio::post(*m_blocking, [this, job = std::move(job)] {
        job();
        m_in_flight.fetch_sub(1);
    });
}

int tasks_in_flight()
{
    auto* runtime = g_runtime.load();
    return runtime ? runtime->in_flight() : 0;
}

} // namespace ombrix::commands
