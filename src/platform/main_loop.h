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
    timeout, // the main thread had not taken the job up by the deadline; it never will
    closed,  // the loop has ended; the job will never run
};

// The main thread's job queue. Every call into a window or web view is made from a job of this loop.
class MainLoop {
public:
    using Job = std::function<void()>;

    virtual ~MainLoop() = default;

    // Queues a job; callable from any thread. Answers false, dropping the job, once the loop has closed.
    // The job may run long after the caller has moved on: it owns everything it uses.
    virtual bool post(Job job) = 0;

    virtual bool on_main_thread() const = 0;

    // The clock whose time the deadlines of `call` are measured in.
    virtual Clock& clock() = 0;

    // Runs `fn` on the main thread and waits for its value at most `deadline`. Called on the main thread
    // itself, it runs `fn` at once (waiting for our own queue would deadlock).
    //
    // `fn` may borrow from the caller's frame: it runs only while the caller waits. When the deadline
    // passes before the main thread took it up, it is abandoned and never runs (`timeout`); when it has
    // begun by then, the call waits for its end and answers its value, however late. So the caller holds
    // no lock that a job of the main thread may take.
    template <class F>
    auto call(F&& fn, std::chrono::milliseconds deadline) -> std::expected<std::invoke_result_t<F>, CallError>;
};

namespace detail {
enum class CallStage {
    queued,    // posted, not taken up
    running,   // on the main thread now, borrowing the waiter's frame
    finished,  // the value is in
    abandoned, // the waiter gave up before it began: it must never run
    dropped,   // destroyed unrun (the loop closed) or left without a value
};
template <class T>
struct CallSlot {
    std::mutex mutex;
    std::condition_variable cv;
    CallStage stage = CallStage::queued;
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
    using detail::CallStage;

    if (on_main_thread()) {
        if constexpr (is_void) {
            fn();
            return {};
        } else {
            return fn();
        }
    }

    auto slot = std::make_shared<detail::CallSlot<Stored>>();
    // Tells the waiter when the job goes without a value: thrown away unrun by a closing loop, or left
    // midway, so that no waiter is kept for a value that cannot come.
    struct DropGuard {
        std::shared_ptr<detail::CallSlot<Stored>> slot;
        ~DropGuard()
        {
            if (!slot)
                return;
            std::lock_guard lock(slot->mutex);
            if (slot->stage == CallStage::queued || slot->stage == CallStage::running) {
                slot->stage = CallStage::dropped;
                slot->cv.notify_all();
            }
        }
    };
    // Built in place: a temporary DropGuard would mark the slot dropped as soon as it died.
    auto guard = std::make_shared<DropGuard>();
    guard->slot = slot;
    auto job = [guard, fn = std::forward<F>(fn)]() mutable {
        auto& s = *guard->slot;
        {
            std::lock_guard lock(s.mutex);
            if (s.stage != CallStage::queued)
                return;
            s.stage = CallStage::running;
        }
        std::optional<Stored> v;
        if constexpr (is_void) {
            fn();
            v.emplace();
        } else {
            v.emplace(fn());
        }
        std::lock_guard lock(s.mutex);
        s.value = std::move(v);
        s.stage = CallStage::finished;
        s.cv.notify_all();
    };
    if (!post(std::move(job)))
        return std::unexpected(CallError::closed);
    guard.reset();

    std::unique_lock lock(slot->mutex);
    auto settled = [&] { return slot->stage == CallStage::finished || slot->stage == CallStage::dropped; };
    if (!clock().wait_until(slot->cv, lock, clock().monotonic() + deadline, settled)) {
        if (slot->stage == CallStage::queued) {
            slot->stage = CallStage::abandoned;
            return std::unexpected(CallError::timeout);
        }
        // Begun: it reads our frame on the main thread right now, so this frame stays until it ends.
        slot->cv.wait(lock, settled);
    }
    if (slot->stage != CallStage::finished)
        return std::unexpected(CallError::closed);
    if constexpr (is_void)
        return {};
    else
        return std::move(*slot->value);
}

} // namespace ombrix::platform
