#pragma once

// The live one-time code: the latest code found in a notification, kept for two minutes, and handed out
// only while the notification text may be shown at all.

#include "platform/clock.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;
class Shared;

inline constexpr std::chrono::seconds LIVE_CODE_LIFETIME{120};

struct OneTimeCode {
    std::string service_id;
    std::string service_name;
    std::string code;
};

// The code a copy button stands for: a code of another service, or found later, is not the one. The code
// itself is compared too, since two codes found at one instant of the clock have the same expiry.
struct CodeExpectation {
    std::string service_id;
    platform::Clock::Instant expiry;
    std::string code;
};

// With the state lock held: the app is not locked, previews are on, the service exists, is not private and
// does not hide its texts, and no service shares the screen.
bool showing_allowed(const Shared& shared, std::string_view service_id);

// With the state lock held: the code of the title and body, made the live code, when one is found and
// showing is allowed; none otherwise, leaving the live code as it was.
std::optional<std::string> note_one_time_code(Shared& shared, const std::string& service_id, std::string_view title,
                                              std::string_view body, platform::Clock::Instant now);

// With the state lock held: the live code while it may be handed out (taken out with `take`); a code that
// expired, lost its service or may no longer be shown is dropped. A code other than `expected` is not
// answered and stays.
std::optional<OneTimeCode> take_current_code(Shared& shared, bool take, const std::optional<CodeExpectation>& expected,
                                             platform::Clock::Instant now);

// With the state lock held: drops the live code once its expiry is not later than `now`.
void drop_expired_one_time_code(Shared& shared, platform::Clock::Instant now);

// {"serviceId":…,"serviceName":…,"code":…}
std::string one_time_code_json(const OneTimeCode& code);

// Main thread: puts the text on the clipboard marked as a secret, kept from clipboard history and
// monitors. False when it could not be written.
bool write_clipboard_private(App& app, std::string_view text);

// Main thread, for a toast's copy button: copies the code, telling the user when that failed.
void copy_code_from_toast(App& app, const std::string& code);

} // namespace ombrix
