#pragma once

// The requests for a retry pass over the services whose last load failed: a request that comes while a
// pass runs makes the running thread do one more pass, however many such requests came.

#include <atomic>
#include <cstdint>
#include <functional>

namespace ombrix {

class RetryRequests {
public:
    // Counts one request; when none was counted before, starts a thread that runs `pass` until no request
    // came in during the last one. Returns at once.
    void request(std::function<void()> pass);

    // Requests not yet served; 0 while no pass runs.
    std::uint64_t pending() const { return m_requests.load(); }

private:
    void run_passes(const std::function<void()>& pass);

    std::atomic<std::uint64_t> m_requests{0};
};

// The one set of requests of the process: the command and the resume from suspend share it, so that only
// one retry run exists at a time.
RetryRequests& retry_requests();

} // namespace ombrix
