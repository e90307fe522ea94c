#pragma once

#include "platform/user_consent.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

// The simulated computer's verifier of the user. At first it has none (DeviceNotPresent); a test gives it
// one, chooses the result of the prompts that follow (Verified at first) and may hold prompts open until it
// lets them end. Every call is recorded. Any thread.
class SimUserConsent final : public UserConsent {
public:
    std::expected<ConsentAvailability, std::uint32_t> check_availability() override;
    std::expected<std::int32_t, std::uint32_t> request_verification(std::string_view owner,
                                                                   std::string_view caption) override;

    // --- for tests (any thread)

    void set_availability(std::expected<ConsentAvailability, std::uint32_t> answer);
    // The result of every prompt that ends from now on (a held one included).
    void set_result(std::expected<std::int32_t, std::uint32_t> result);
    // While held, a prompt stays open until release_prompts.
    void hold_prompts();
    // Ends every open prompt with the result in force and stops holding.
    void release_prompts();
    // Blocks (in real time, at most `limit`) until at least `n` prompts are open; false when they are not.
    bool wait_for_open_prompts(std::size_t n, std::chrono::milliseconds limit);

    struct Prompt {
        std::string owner;
        std::string caption;
        bool operator==(const Prompt&) const = default;
    };
    // Every prompt shown, in order.
    std::vector<Prompt> prompts() const;
    int availability_checks() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::expected<ConsentAvailability, std::uint32_t> m_availability{ConsentAvailability::device_not_present};
    std::expected<std::int32_t, std::uint32_t> m_result{CONSENT_VERIFIED};
    bool m_hold = false;
    std::uint64_t m_releases = 0;
    std::size_t m_open = 0;
    int m_checks = 0;
    std::vector<Prompt> m_prompts;
};

} // namespace ombrix::platform::sim
