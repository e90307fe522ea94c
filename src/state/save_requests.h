#pragma once

// The save-request channel: unit messages on an unbounded queue. Sending never blocks and may happen while
// the state lock is held; the one receiver, the state saver, takes every waiting request at once and ends
// when the channel is closed.

#include "platform/clock.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace ombrix {

// The saver's end of the channel.
class SaveRequestReceiver {
public:
    enum class Wait { request, timeout, closed };

    virtual ~SaveRequestReceiver() = default;

    // Waits on `clock` until a request waits (answered first, even when the channel is closed meanwhile),
    // the channel is closed, or `deadline` passes; none waits without a limit.
    virtual Wait wait(platform::Clock& clock, std::optional<platform::Clock::Instant> deadline) = 0;
    // Takes every waiting request; answers how many there were.
    virtual std::size_t take_all() = 0;
};

class SaveRequestQueue final : public SaveRequestReceiver {
public:
    // Ignored once the queue is closed.
    void send();
    // Every sending end is gone: the receiver ends after the requests still waiting.
    void close();

    Wait wait(platform::Clock& clock, std::optional<platform::Clock::Instant> deadline) override;
    std::size_t take_all() override;
    std::size_t waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::size_t m_waiting = 0;
    bool m_closed = false;
};

} // namespace ombrix
