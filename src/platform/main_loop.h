#pragma once

#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace ombrix::platform {

enum class CallError {
    timeout, // the main thread did not answer before the deadline; the job may still run later
    closed,  // the loop has ended; the job will never run
};

// The main thread's job queue. Every call into a window or web view is made from a job of this loop.
class MainLoop {
public:
    using Job = std::function<void()>;

    virtual ~MainLoop() = default;

    // Queues a job; callable from any thread. Answers false, dropping the job, once the loop has closed.
    virtual bool post(Job job) = 0;

    virtual bool on_main_thread() const = 0;

    // The clock whose time the deadlines of `call` are measured in.
    virtual Clock& clock() = 0;

    // Runs `fn` on the main thread and waits for its value at most `deadline`. Called on the main thread
    // itself, it runs `fn` at once (waiting for our own queue would deadlock).
    template <class F>
    auto call(F&& fn, std::chrono::milliseconds deadline) -> std::expected<std::invoke_result_t<F>, CallError>;
};

namespace detail {
template <class T>
struct CallSlot {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool dropped = false;
    std::optional<T> value;
};
struct Unit {};
} // namespace detail

template <class F>
auto MainLoop::call(F&& fn, std::chrono::milliseconds deadline) -> std::expected<std::invoke_result_t<F>, CallError>
{
    using R = std::invoke_result_t<F>;
    constexpr bool is_void = std::is_void_v<R>;
    using Stored = std::conditional_t<is_void, detail::Unit, R>;

    if (on_main_thread()) {
        if constexpr (is_void) {
            fn();
            return {};
        } else {
            return fn();
        }
    }

    auto slot = std::make_shared<detail::CallSlot<Stored>>();
    // The guard marks the slot as dropped when the job is destroyed without having run, so that a waiter
    // learns at once that a closing loop threw its job away.
    struct DropGuard {
        std::shared_ptr<detail::CallSlot<Stored>> slot;
        ~DropGuard()
        {
            if (!slot)
                return;
            std::lock_guard lock(slot->mutex);
            if (!slot->done) {
                slot->dropped = true;
                slot->cv.notify_all();
            }
        }
    };
    // Built in place: a temporary DropGuard would mark the slot dropped as soon as it died.
    auto guard = std::make_shared<DropGuard>();
    guard->slot = slot;
    auto job = [guard, fn = std::forward<F>(fn)]() mutable {
        auto& s = *guard->slot;
        if constexpr (is_void) {
            fn();
            std::lock_guard lock(s.mutex);
            s.value.emplace();
            s.done = true;
        } else {
            auto v = fn();
            std::lock_guard lock(s.mutex);
            s.value.emplace(std::move(v));
            s.done = true;
        }
        s.cv.notify_all();
    };
    if (!post(std::move(job)))
        return std::unexpected(CallError::closed);
    guard.reset();

    std::unique_lock lock(slot->mutex);
    bool answered = clock().wait_until(slot->cv, lock, clock().monotonic() + deadline,
                                       [&] { return slot->done || slot->dropped; });
    if (!answered)
        return std::unexpected(CallError::timeout);
    if (!slot->done)
        return std::unexpected(CallError::closed);
    if constexpr (is_void)
        return {};
    else
        return std::move(*slot->value);
}

} // namespace ombrix::platform
