#pragma once

// The 104 commands of the chrome and the one command of service pages: each with its kind, its arguments
// in declared order, whether it refuses while the app is locked, and its body.

#include "commands/arguments.h"

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombrix {
class App;
}

namespace ombrix::commands {

class CommandLayer;

enum class CommandKind {
    sync,  // answered on the main thread inside the handler call
    async, // run as a task of the task pool
};

// A command's answer: one JSON text, or the one sentence the chrome shows.
using Answer = std::expected<std::string, std::string>;

struct CommandContext {
    App& app;
    CommandLayer& layer;
    ReadArgs args;
    // "<scheme>://<host>[:<port>]" of the calling page.
    std::string origin;
    std::string_view webview_label;
    // The arguments as the page sent them.
    std::string_view args_json;
};

using CommandBody = Answer (*)(CommandContext&);

// The part of an async command that can end on the main thread: it answers the calls whose work never
// blocks there, inside the handler call, and gives none for the others, which go on to a task and the body
// as usual. It takes only short holds of the state lock and reaches views directly or by posting.
using CommandOnMain = std::optional<Answer> (*)(CommandContext&);

struct CommandEntry {
    std::string_view name;
    CommandKind kind = CommandKind::sync;
    std::span<const ArgDecl> args;
    // Answers "Unlock Ombrix first" while the app is locked, and does nothing else.
    bool refuses_while_locked = false;
    CommandBody body = nullptr;
    // Async commands only; none sends every call to a task.
    CommandOnMain on_main = nullptr;
};

inline constexpr std::size_t COMMAND_COUNT = 104;

// The commands of the table that neither the chrome's client nor a page sends: those the program calls only
// itself or keeps for outside callers. Every other command is sent by one of them.
inline constexpr std::array<std::string_view, 0> CORE_ONLY_COMMANDS{};

// In the order they are registered.
std::span<const CommandEntry> command_table();

// Exact lookup: the whole name, byte for byte. Null for any other text.
const CommandEntry* find_command(std::string_view name);

} // namespace ombrix::commands
