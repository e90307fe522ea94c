#pragma once

// Verifying that the person at the computer is its user, the system's way (Windows Hello): whether the
// computer can do it at all, and the prompt itself. Both block for as long as the system or the person
// takes, so they are asked from a blocking-pool thread, never from the main thread.

#include <cstdint>
#include <expected>
#include <string_view>

namespace ombrix::platform {

// What the system says of its verifier; only `available` lets the prompt be shown.
enum class ConsentAvailability {
    available,
    device_not_present,
    not_configured_for_user,
    disabled_by_policy,
    device_busy,
};

// The prompt's results as the system numbers them; a system may answer a number outside this list.
inline constexpr std::int32_t CONSENT_VERIFIED = 0;
inline constexpr std::int32_t CONSENT_DEVICE_NOT_PRESENT = 1;
inline constexpr std::int32_t CONSENT_NOT_CONFIGURED_FOR_USER = 2;
inline constexpr std::int32_t CONSENT_DISABLED_BY_POLICY = 3;
inline constexpr std::int32_t CONSENT_DEVICE_BUSY = 4;
inline constexpr std::int32_t CONSENT_RETRIES_EXHAUSTED = 5;
inline constexpr std::int32_t CONSENT_CANCELED = 6;

// Any thread but the main thread. A failure carries the system's failure code (an HRESULT on Windows).
class UserConsent {
public:
    virtual ~UserConsent() = default;

    virtual std::expected<ConsentAvailability, std::uint32_t> check_availability() = 0;

    // Shows the prompt over the window labelled `owner`, titled `caption`, and waits for its result.
    virtual std::expected<std::int32_t, std::uint32_t> request_verification(std::string_view owner,
                                                                           std::string_view caption) = 0;
};

} // namespace ombrix::platform
