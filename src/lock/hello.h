#pragma once

// Unlocking through the system's verification of the user (Windows Hello): whether it can be used, asked
// once per run, and the prompt, of which at most one is open at a time.

#include "lock/blocking.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

// The first call asks the system and logs "hello: available" or "hello: not available"; later calls answer
// the same without asking. Blocks: never on the main thread. (Also declared for the shell's start-up.)
bool hello_availability(App& app);

} // namespace ombrix

namespace ombrix::lock {

inline constexpr std::string_view HELLO_CAPTION = "Unlock Ombrix";
// The answer when it is known already; none before the first question has been answered.
std::optional<bool> hello_known(App& app);

// The outcome as the log names it: the result's name, "result {n}" for a number the system does not
// document, or "error 0x…" with the failure code.
std::string hello_outcome_text(const std::expected<std::int32_t, std::uint32_t>& result);

// Shows the prompt over the window `owner` and waits for the person; true only when they were verified.
// No prompt (and no log line) when the system cannot verify or another prompt is open. Blocks.
bool hello_verify(App& app, std::string_view owner);

// The `hello_unlock` command: true when the app was locked and is now unlocked through the prompt, false
// in every other case; the failure text of the blocking job. Runs on a command task.
std::expected<bool, std::string> hello_unlock(App& app, const RunBlocking& run);

} // namespace ombrix::lock
