#pragma once

// The system's accent colour for the chrome (`system_accent`): read on the main thread, waited for at
// most 2 s by a blocking job.

#include "platform/window.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace ombrix {

class App;

inline constexpr std::chrono::milliseconds ACCENT_DEADLINE{2000};
inline constexpr std::string_view ACCENT_TIMED_OUT = "timed out waiting on channel";
inline constexpr std::string_view ACCENT_NO_REPLY = "channel is empty and sending half is closed";

// "#" and the red, green and blue bytes as two lower-case hexadecimal digits each; alpha is dropped.
std::string accent_text(platform::Rgba color);

// `AccentInfo`: {"accent": the colour text or null, "contrast": false}, compact.
std::string accent_info_json(const std::optional<std::string>& accent);

// The main-thread job: the colour text, or none when the system does not say. Never fails.
std::optional<std::string> read_system_accent(App& app);

// The command's blocking part: posts read_system_accent and waits for its answer at most 2 s. Answers
// `AccentInfo`, or "timed out waiting on channel", or "channel is empty and sending half is closed" when
// the main loop is gone. Off the main thread.
std::expected<std::string, std::string> system_accent(App& app);

} // namespace ombrix
