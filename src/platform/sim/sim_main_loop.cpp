#include "platform/sim/sim_main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ombrix::platform::sim {

namespace {
// Only ends a hang: a busy machine can keep the thread that posts the next job from running for long.
constexpr auto IDLE_LIMIT = std::chrono::seconds(60);

[[noreturn]] void misuse(const char* what)
{
    std::fprintf(stderr, "SimMainLoop: %s\n", what);
    std::abort();
}
} // namespace

SimMainLoop::SimMainLoop(Clock& clock) : m_clock(clock), m_main_thread(std::this_thread::get_id()) {}

SimMainLoop::~SimMainLoop()
{
    stop_thread();
    close();
}

bool SimMainLoop::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_closed) {
            m_queue.push_back(std::move(job));
            m_changed.notify_all();
            return true;
        }
    }
    // Destroyed outside the lock: a MainLoop::call job tells its waiter when it goes.
    job = nullptr;
    return false;
}

bool SimMainLoop::on_main_thread() const
{
    return m_main_thread.load() == std::this_thread::get_id();
}

Clock& SimMainLoop::clock()
{
    return m_clock;
}

void SimMainLoop::bind_to_current_thread()
{
    m_main_thread.store(std::this_thread::get_id());
}

bool SimMainLoop::pop_runnable(Job& job)
{
    std::lock_guard lock(m_mutex);
    if (m_stalled || m_closed || m_queue.empty())
        return false;
    job = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

std::size_t SimMainLoop::run_pending()
{
    if (!on_main_thread())
        misuse("run_pending called off the main thread");
    std::size_t ran = 0;
    Job job;
    while (pop_runnable(job)) {
        job();
        job = nullptr;
        ++ran;
    }
    return ran;
}

bool SimMainLoop::run_until(const std::function<bool()>& pred, std::size_t max_jobs)
{
    if (!on_main_thread())
        misuse("run_until called off the main thread");
    std::size_t ran = 0;
    auto idle_end = std::chrono::steady_clock::now() + IDLE_LIMIT;
    Job job;
    while (!pred()) {
        if (ran >= max_jobs)
            return false;
        if (pop_runnable(job)) {
            job();
            job = nullptr;
            ++ran;
            idle_end = std::chrono::steady_clock::now() + IDLE_LIMIT;
            continue;
        }
        std::unique_lock lock(m_mutex);
        if (m_stalled || m_closed || std::chrono::steady_clock::now() >= idle_end)
            break;
        // Short slices: the predicate may turn true through another thread without any job being posted.
        m_changed.wait_for(lock, std::chrono::milliseconds(2),
                           [&] { return !m_queue.empty() || m_stalled || m_closed; });
    }
    return pred();
}

void SimMainLoop::stall()
{
    std::lock_guard lock(m_mutex);
    m_stalled = true;
}

void SimMainLoop::unstall()
{
    std::lock_guard lock(m_mutex);
    m_stalled = false;
    m_changed.notify_all();
}

void SimMainLoop::close()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        dropped.swap(m_queue);
        m_changed.notify_all();
    }
    // `dropped` goes out of scope here, outside the lock, so that destroyed jobs may post (and be refused).
}

bool SimMainLoop::closed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}

std::size_t SimMainLoop::pending() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

void SimMainLoop::start_thread()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        misuse("start_thread called while the loop thread runs");
    m_stop_thread = false;
    m_thread = std::thread([this] { thread_body(); });
    // Bound before start_thread returns, so that the caller's next MainLoop::call already waits for the
    // loop thread instead of running inline.
    m_main_thread.store(m_thread.get_id());
}

void SimMainLoop::stop_thread()
{
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stop_thread = true;
        m_changed.notify_all();
        thread = std::move(m_thread);
    }
    thread.join();
    bind_to_current_thread();
}

void SimMainLoop::thread_body()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [&] { return m_stop_thread || m_closed || (!m_stalled && !m_queue.empty()); });
        if (m_stop_thread || m_closed)
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

} // namespace ombrix::platform::sim
