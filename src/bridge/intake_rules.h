#pragma once

// The rules of the bridge intake that need no running program: its size limit, the pace of its refusal
// lines, the count of oversized messages per view, which frame of a page sent a message, and how a
// service's name is shown in the flood notice.

#include "platform/clock.h"
#include "platform/command_channel.h"

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix::bridge {

using Instant = platform::Clock::Instant;

// Arguments of more bytes than this are refused before they are read.
inline constexpr std::size_t MAX_MESSAGE_BYTES = 65536;
// Pages' longer texts reach the core cut short, which only a limit at least as high still refuses.
static_assert(MAX_MESSAGE_BYTES <= platform::PAGE_ARGS_LIMIT);
inline constexpr std::chrono::seconds FLOOD_WINDOW{60};
inline constexpr std::size_t FLOOD_COUNT = 3;
inline constexpr std::size_t FLOOD_NAME_CHARS = 60;

// Lets one line a minute through for each key. Thread-safe.
class OncePerMinute {
public:
    // True when no line under `key` was let through in the 60 s before `now`; then `now` is kept for it.
    bool allow(std::string_view key, Instant now);

private:
    std::mutex m_mutex; // refusal_log_keys
    std::vector<std::pair<std::string, Instant>> m_keys;
};

// The instants of each view's recent oversized messages. Thread-safe.
class FloodCounts {
public:
    // Counts one oversized message of the view; true when it is the third within 60 s, and then the
    // view's count starts again from nothing.
    bool count(const std::string& label, Instant now);

private:
    std::mutex m_mutex; // bridge_flood_counts
    std::map<std::string, std::deque<Instant>, std::less<>> m_counts;
};

// The process's tables, alive until exit.
OncePerMinute& refusal_log_keys();
FloodCounts& bridge_flood_counts();

// Which frame sent a message: none for the page's own (same origin as one of the page's addresses, or
// the same site as the service's address); else a short name of the foreign frame, its host when it has
// one. A message whose origin the engine did not give may come from any frame: it is foreign.
std::optional<std::string> frame_label(std::string_view service_url, const std::optional<std::string>& recorded_url,
                                       const std::optional<std::string>& current_url,
                                       const std::optional<std::string>& origin);

// The service name for a notice: bidi controls dropped, other control characters made spaces, trimmed,
// and cut to 60 characters with "…" after a cut.
std::string notice_name(std::string_view name);

} // namespace ombrix::bridge
