#pragma once

// Short messages for the user, shown by the chrome. Notices raised while the chrome cannot listen (during
// start-up, while its view is rebuilt) collect in one pending text, handed over when the chrome next reads
// its state.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class NoticeQueue {
public:
    // Sends one event to the chrome; the payload is a JSON text. A failed send is the emitter's to drop.
    using Emitter = std::function<void(std::string_view event, const std::string& payload_json)>;

    explicit NoticeQueue(Emitter emitter = {});

    // The chrome's event channel exists only once the chrome view is built; until then nothing is emitted.
    void set_emitter(Emitter emitter);

    // Emits a `notice` event at once while the chrome is ready; otherwise appends the text to the pending
    // one, separated by one space. A text that is empty or only white space is dropped: no notice is ever
    // empty. Callable from any thread.
    void post(std::string_view text);

    // The hand-over done by every get_state: marks the chrome ready and emits what was pending as one
    // notice. Every notice is either in that one or emitted after it; none is lost in between.
    void hand_over();

    // The first half of hand_over, for a caller that emits the pending text itself.
    std::optional<std::string> take_pending_and_mark_ready();

    // The chrome view was created or rebuilt, or its web process failed: hold notices again.
    void clear_chrome_ready();

    bool chrome_ready() const { return m_chrome_ready.load(std::memory_order_acquire); }

private:
    void emit(const std::shared_ptr<const Emitter>& emitter, std::string_view text) const;

    mutable std::mutex m_mutex; // notice_queue
    std::optional<std::string> m_pending;
    std::shared_ptr<const Emitter> m_emitter;
    std::atomic<bool> m_chrome_ready{false};
};

} // namespace ombrix
