#include "shell/background_thread.h"

#include "platform/threads.h"
#include "shell/crash_log.h"

namespace ombrix {

namespace {
std::atomic<int> g_running{0};
}

int background_threads_running()
{
    return g_running.load();
}

void count_background_work(int delta)
{
    g_running.fetch_add(delta);
}

std::expected<void, std::string> start_background_thread(std::string name, std::function<void()> body)
{
    g_running.fetch_add(1);
    auto thread = platform::spawn_thread(std::move(name), 0, [body = std::move(body)] {
        body();
        g_running.fetch_sub(1);
    });
    if (!thread) {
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
