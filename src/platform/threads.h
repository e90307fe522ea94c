#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ombrix::platform {

// Names the calling thread; the name shows in crash records and debuggers (cut to the platform's limit).
void set_current_thread_name(std::string_view name);

// The calling thread's name, or empty when it has none.
std::string current_thread_name();

bool is_process_main_thread();

// An owned running thread, joined when the owner lets go of it, as std::jthread is. It exists because
// std::jthread cannot be given a stack size; it has no stop token, so a thread that must stop is told so
// through its own state before it is joined.
class Thread {
public:
    // What a backend keeps of a started thread.
    class Handle {
    public:
        virtual ~Handle() = default;
        virtual void join() = 0;
        virtual void detach() = 0;
    };

    Thread() = default;
    explicit Thread(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&& other) noexcept
    {
        if (this != &other) {
            join_if_joinable();
            m_handle = std::move(other.m_handle);
        }
        return *this;
    }
    ~Thread() { join_if_joinable(); }

    bool joinable() const { return m_handle != nullptr; }

    // Waits for the thread's body to return. Joining from the thread itself is a broken invariant.
    void join()
    {
        if (m_handle)
            std::exchange(m_handle, nullptr)->join();
    }

    // Lets the thread run on unowned; it releases its resources when its body returns.
    void detach()
    {
        if (m_handle)
            std::exchange(m_handle, nullptr)->detach();
    }

private:
    void join_if_joinable() { join(); }

    std::unique_ptr<Handle> m_handle;
};

// Starts a thread with a name and, when `stack_bytes` is not 0, a stack of that size. The name is set from
// inside the new thread before `body` runs. The error is the system's reason when the thread could not be
// created (a stack size below the system's minimum included).
std::expected<Thread, std::string> spawn_thread(std::string name, std::size_t stack_bytes,
                                                std::function<void()> body);

// Threads started by spawn_thread whose body has not returned yet.
int spawned_threads_running();

} // namespace ombrix::platform
