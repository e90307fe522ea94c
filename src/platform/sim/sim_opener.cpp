/*
 * Turns each request into an entry of one list under a mutex, then answers with the reason last
 * given to fail_with, or with success when that is empty.
 */
#include "platform/sim/sim_opener.h"

namespace ombrix::platform::sim {

PlatformResult<void> SimOpener::open(const std::filesystem::path& path)
{
    return record(false, path);
}

PlatformResult<void> SimOpener::reveal(const std::filesystem::path& path)
{
    return record(true, path);
}

PlatformResult<void> SimOpener::open_address(std::string_view address)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({false, {}, std::string(address)});
    if (!m_failure.empty())
        return std::unexpected(m_failure);
    return {};
}

// The entry goes in before the failure is looked at. The reason is copied out, not moved, so it
// holds for later requests too.
PlatformResult<void> SimOpener::record(bool reveal, const std::filesystem::path& path)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back({reveal, path, {}});
    if (!m_failure.empty())
        return std::unexpected(m_failure);
    return {};
}

std::vector<SimOpener::Call> SimOpener::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void SimOpener::fail_with(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_failure = std::move(reason);
}

} // namespace ombrix::platform::sim
