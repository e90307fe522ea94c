#include "services/retry_requests.h"

#include "base/log.h"
#include "shell/background_thread.h"

#include <fmt/format.h>

namespace ombrix {

RetryRequests& retry_requests()
{
    static RetryRequests requests;
    return requests;
}

void RetryRequests::request(std::function<void()> pass)
{
    if (m_requests.fetch_add(1) != 0)
        return;
    auto started = start_background_thread("", [this, pass = std::move(pass)] { run_passes(pass); });
    if (!started) {
        m_requests.store(0);
        log_line(fmt::format("retry failed pages: no thread ({})", started.error()));
    }
}

void RetryRequests::run_passes(const std::function<void()>& pass)
{
    for (;;) {
        std::uint64_t seen = m_requests.load();
        pass();
        if (m_requests.compare_exchange_strong(seen, 0))
            return;
    }
}

} // namespace ombrix
