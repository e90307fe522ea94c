#pragma once

// `service_bridge`, the one command of service pages: the intake of their messages. It reads what it can,
// refuses what is too large or does not read (with one log line a minute a view), puts a service to sleep
// whose own page keeps sending oversized messages, and hands every message it read to the dispatcher.
// The page always gets null.

#include "base/json.h"
#include "commands/command_table.h"

#include <optional>
#include <string_view>

namespace ombrix {
class App;
}

namespace ombrix::commands {

Answer service_bridge(CommandContext& context);

// The messages whose handling never blocks (bridge_dispatch.h), read and handled on the main thread; none
// for every other call, refusals included (they write the log and may put a service to sleep).
std::optional<Answer> service_bridge_on_main(CommandContext& context);

// Sends the chrome the event `notice-key` with {key, vars}; the chrome shows its text for the key.
void emit_notice_key(App& app, std::string_view key, const json::Value& vars);

} // namespace ombrix::commands
