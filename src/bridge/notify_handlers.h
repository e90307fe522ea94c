#pragma once

// The page messages of notifications: a page's `new Notification` and its `close()`.

#include "bridge/bridge_handlers.h"
#include "bridge/bridge_msg.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {
struct ServiceRuntime;
}

namespace ombrix::bridge {

inline constexpr std::size_t TAG_CHARS = 128;
inline constexpr std::uint8_t FOREIGN_NOTIFY_LIMIT = 3;
inline constexpr std::chrono::seconds FOREIGN_NOTIFY_WINDOW{60};
inline constexpr std::size_t NOTIFY_DATA_BYTES = 2048;

// The first TAG_CHARS Unicode scalar values; none when that leaves nothing.
std::optional<std::string> cut_tag(std::string_view tag);

// Under the caller's hold of the state lock: a frame of another site may notify three times a minute.
bool foreign_notify_allowed(ServiceRuntime& record, platform::Clock::Instant now);

void handle_notify(App& app, const PageSender& sender, const Notify& msg);
void handle_close_notify(App& app, const PageSender& sender, const CloseNotify& msg);

} // namespace ombrix::bridge
