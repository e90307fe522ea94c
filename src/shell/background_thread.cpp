#include "shell/background_thread.h"

#include "platform/threads.h"
#include "shell/crash_log.h"

#include <algorithm>
#include <mutex>

namespace ombrix {

namespace {
std::atomic<int> g_running{0};
std::atomic<int> g_starting{0};

struct RunningIds {
    std::mutex mutex;
    std::vector<std::thread::id> ids;
};
RunningIds& running_ids()
{
    // Never destroyed: detached threads may still end while the process exits.
    static RunningIds* const ids = new RunningIds;
    return *ids;
}
} // namespace

int background_threads_running()
{
    return g_running.load();
}

int background_threads_starting()
{
    return g_starting.load();
}

std::vector<std::thread::id> background_thread_ids()
{
    auto& running = running_ids();
    std::lock_guard lock(running.mutex);
    return running.ids;
}

void count_background_work(int delta)
{
    g_running.fetch_add(delta);
}

std::expected<void, std::string> start_background_thread(std::string name, std::function<void()> body)
{
    g_running.fetch_add(1);
    g_starting.fetch_add(1);
    auto thread = platform::spawn_thread(std::move(name), 0, [body = std::move(body)] {
        auto& running = running_ids();
        {
            std::lock_guard lock(running.mutex);
            running.ids.push_back(std::this_thread::get_id());
            g_starting.fetch_sub(1);
        }
        body();
        {
            std::lock_guard lock(running.mutex);
            running.ids.erase(std::find(running.ids.begin(), running.ids.end(), std::this_thread::get_id()));
        }
        g_running.fetch_sub(1);
    });
    if (!thread) {
        g_starting.fetch_sub(1);
        g_running.fetch_sub(1);
        return std::unexpected(thread.error());
    }
    thread->detach();
    return {};
}

void start_needed_thread(std::string name, std::function<void()> body)
{
    if (auto started = start_background_thread(std::move(name), std::move(body)); !started)
        panic("failed to spawn thread: " + started.error());
}

} // namespace ombrix
