/*
 * Starts named pthreads, with a chosen stack size if wanted, and wraps each in a `Thread` through
 * `PosixHandle`. The name and body travel in a heap-allocated `Start`, which `spawn_thread` owns
 * until pthread_create succeeds and `thread_entry` owns from then on. A process-wide atomic
 * counter goes up before creation and down once the body has been destroyed.
 */
#include "platform/threads.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace ombrix::platform {

namespace {

// Linux keeps 16 bytes of a thread's name, the terminating zero included.
constexpr std::size_t NAME_LIMIT = 15;

// Cut at a character boundary so that a debugger never shows half a UTF-8 sequence.
std::string_view cut_name(std::string_view name)
{
    if (name.size() <= NAME_LIMIT)
        return name;
    std::size_t end = NAME_LIMIT;
    // name[end] is the first byte cut off. If it is a continuation byte (10xxxxxx), the cut would
    // split a character, so it moves back to the lead byte: 14 ASCII bytes followed by C3 A9 have
    // A9 at index 15, and end becomes 14.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

std::string system_error_text(int code)
{
    char buffer[256];
    // GNU strerror_r may answer a static text instead of filling the buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

// Zero means that no spawned body is running and none still holds its captures.
std::atomic<int> g_bodies_running{0};

struct Start {
    std::string name;
    std::function<void()> body;
};

extern "C" void* thread_entry(void* arg)
{
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    set_current_thread_name(start->name);
    try {
        start->body();
    } catch (...) {
        // As with std::thread: an exception leaving a thread's body ends the process.
        std::terminate();
    }
    // The body's captures are destroyed before the count drops, so their destructors still count
    // as running.
    start.reset();
    g_bodies_running.fetch_sub(1);
    return nullptr;
}

// A pthread_t may be joined or detached once. No flag here records that, so the owner has to make
// just one of the two calls.
class PosixHandle final : public Thread::Handle {
public:
    explicit PosixHandle(pthread_t thread) : m_thread(thread) {}

    void join() override
    {
        if (int rc = pthread_join(m_thread, nullptr); rc != 0)
            fail("join", rc);
    }

    void detach() override
    {
        if (int rc = pthread_detach(m_thread); rc != 0)
            fail("detach", rc);
    }

private:
    [[noreturn]] static void fail(const char* what, int rc)
    {
        std::fprintf(stderr, "cannot %s thread: %s\n", what, system_error_text(rc).c_str());
        std::abort();
    }

    pthread_t m_thread;
};

} // namespace

void set_current_thread_name(std::string_view name)
{
    // Linux rejects a longer name instead of shortening it, so it is cut first; the copy also adds
    // the terminating zero a string_view may lack.
    std::string cut(cut_name(name));
    pthread_setname_np(pthread_self(), cut.c_str());
}

std::string current_thread_name()
{
    char buffer[NAME_LIMIT + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}

int spawned_threads_running()
{
    return g_bodies_running.load();
}

bool is_process_main_thread()
{
    // On Linux the first thread's id equals the process id.
    return gettid() == getpid();
}

std::expected<Thread, std::string> spawn_thread(std::string name, std::size_t stack_bytes,
                                                std::function<void()> body)
{
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0)
        return std::unexpected(system_error_text(rc));
    // Destroys the attributes on each way out, the early error returns included.
    struct AttrGuard {
        pthread_attr_t* attr;
        ~AttrGuard() { pthread_attr_destroy(attr); }
    } attr_guard{&attr};

    // Zero keeps the system's default size.
    if (stack_bytes != 0) {
        if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0)
            return std::unexpected(system_error_text(rc));
    }

    auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
    pthread_t thread;
    // Counted before creation, because a short body could otherwise finish and lower the count
    // first.
    g_bodies_running.fetch_add(1);
    // Only a borrowed pointer is passed, so a failed creation still frees `start` here.
    if (int rc = pthread_create(&thread, &attr, thread_entry, start.get()); rc != 0) {
        g_bodies_running.fetch_sub(1);
        return std::unexpected(system_error_text(rc));
    }
    // The new thread may already have deleted the object, so the pointer is given up without
    // touching it.
    start.release();
    return Thread(std::make_unique<PosixHandle>(thread));
}

} // namespace ombrix::platform
