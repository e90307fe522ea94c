/*
 * Plays the part of the user verifier: a request records its prompt and returns the configured
 * result, at once or after blocking its thread until the prompts are released. One mutex guards
 * the state, and one condition variable serves both the held requests and a test waiting for them
 * to open. A test calls hold_prompts before the request, waits for it to open, then releases it.
 */
#include "platform/sim/sim_user_consent.h"

namespace ombrix::platform::sim {

std::expected<ConsentAvailability, std::uint32_t> SimUserConsent::check_availability()
{
    std::lock_guard lock(m_mutex);
    ++m_checks;
    return m_availability;
}

std::expected<std::int32_t, std::uint32_t> SimUserConsent::request_verification(std::string_view owner,
                                                                                 std::string_view caption)
{
    std::unique_lock lock(m_mutex);
    m_prompts.push_back({std::string(owner), std::string(caption)});
    if (m_hold) {
        ++m_open;
        m_changed.notify_all();
        // Waiting for a changed count, not for `m_hold` to fall, ends this prompt even when
        // holding starts again before its thread wakes.
        const auto release = m_releases;
        m_changed.wait(lock, [&] { return m_releases != release; });
        --m_open;
    }
    return m_result;
}

void SimUserConsent::set_availability(std::expected<ConsentAvailability, std::uint32_t> answer)
{
    std::lock_guard lock(m_mutex);
    m_availability = answer;
}

void SimUserConsent::set_result(std::expected<std::int32_t, std::uint32_t> result)
{
    std::lock_guard lock(m_mutex);
    m_result = result;
}

void SimUserConsent::hold_prompts()
{
    std::lock_guard lock(m_mutex);
    m_hold = true;
}

void SimUserConsent::release_prompts()
{
    std::lock_guard lock(m_mutex);
    m_hold = false;
    ++m_releases;
    m_changed.notify_all();
}

bool SimUserConsent::wait_for_open_prompts(std::size_t n, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_open >= n; });
}

std::vector<SimUserConsent::Prompt> SimUserConsent::prompts() const
{
    std::lock_guard lock(m_mutex);
    return m_prompts;
}

int SimUserConsent::availability_checks() const
{
    std::lock_guard lock(m_mutex);
    return m_checks;
}

} // namespace ombrix::platform::sim
