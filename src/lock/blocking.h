#pragma once

#include <expected>
#include <functional>
#include <string>

namespace ombrix::lock {

// Runs `job` on the async runtime's blocking pool and waits for it; the failure text when the job could
// not run to its end. The command layer gives its own pool; tests may run the job in place.
using RunBlocking = std::function<std::expected<void, std::string>(const std::function<void()>& job)>;

} // namespace ombrix::lock
