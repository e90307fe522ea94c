#pragma once

// The save-request channel: unit messages on an unbounded queue. Sending never blocks and may happen
// while the state lock is held; the one receiver (the state saver) takes every waiting request at once.

#include "platform/clock.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

namespace ombrix {

class SaveRequestChannel {
public:
    void send();
    // Takes all waiting requests; answers how many there were.
    std::size_t take_all();
    // Waits on `clock` until a request waits or `deadline` passes; answers whether one waits.
    bool wait_until(platform::Clock& clock, platform::Clock::Instant deadline);
    std::size_t waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::size_t m_waiting = 0;
};

} // namespace ombrix
