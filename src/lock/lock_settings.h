#pragma once

// The four commands that set, replace or clear the password and loosen the lock settings. Each checks the
// current password when one is set (counted by the attempt throttle), hashes on the blocking pool with the
// state lock released, and then changes the settings only when neither the verifier nor the locked state
// changed since the check (compare and set). Each answers the whole settings record after the change.

#include "lock/blocking.h"
#include "state/settings.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace ombrix {
class App;
}

namespace ombrix::lock {

// The verifier exactly as it was stored when `current` was checked against it (none: no lock is set), or
// the refusal. `current` none counts as the empty password.
std::expected<std::optional<std::string>, std::string> verify_current_password(App& app,
                                                                               const std::optional<std::string>& current,
                                                                               const RunBlocking& run);

std::expected<Settings, std::string> set_lock(App& app, const std::optional<std::string>& password,
                                              const std::optional<std::string>& current, const RunBlocking& run);
std::expected<Settings, std::string> set_lock_after(App& app, std::uint32_t minutes,
                                                    const std::optional<std::string>& current, const RunBlocking& run);
std::expected<Settings, std::string> set_lock_session_off(App& app, const std::optional<std::string>& current,
                                                          const RunBlocking& run);
std::expected<Settings, std::string> set_lock_hello(App& app, const std::optional<std::string>& current,
                                                    const RunBlocking& run);

} // namespace ombrix::lock
