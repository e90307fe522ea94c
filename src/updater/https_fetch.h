#pragma once

// One GET over HTTPS (libcurl on OpenSSL, loaded with the first fetch), the whole body held in memory up to a
// limit.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::updater {

struct FetchOptions {
    std::size_t max_bytes = 0;
    std::string accept;
    // Plain http is refused unless this is set, for the address and for every redirect.
    bool allow_http = false;
    // The only certificate authorities trusted; none: the system's.
    std::optional<std::filesystem::path> ca_file;
    // Connections only to 127.0.0.1 and ::1, whatever the address names (tests).
    bool loopback_only = false;
    std::chrono::seconds connect_timeout{30};
    // A transfer slower than 1 byte a second for this long is given up.
    std::chrono::seconds stall_timeout{60};
    // The whole transfer; 0: no limit but the stall rule.
    std::chrono::seconds total_timeout{0};
};

struct FetchAnswer {
    long status = 0;
    std::string body;
};

// The answer of any status; fails with curl's reason when no answer came, or when the body passed
// `max_bytes`.
std::expected<FetchAnswer, std::string> https_get(std::string_view url, const FetchOptions& options);

} // namespace ombrix::updater
