#pragma once

// The flags of the first instance's own command line. Every comparison is with whole arguments, byte for
// byte, after the program's path (which is never compared).

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::string_view FLAG_VERSION = "--version";
inline constexpr std::string_view FLAG_QUIT = "--quit";
inline constexpr std::string_view FLAG_SAFE_MODE = "--safe-mode";
inline constexpr std::string_view FLAG_RESTARTED = "--restarted";
inline constexpr std::string_view FLAG_HIDDEN = "--hidden";
inline constexpr std::string_view FLAG_MINIMIZED = "--minimized";
inline constexpr std::string_view FLAG_WAKE_PREFIX = "--wake=";
inline constexpr std::string_view FLAG_SETTINGS = "--settings";
inline constexpr std::string_view FLAG_ADD = "--add";
inline constexpr std::string_view FLAG_SERVICE = "--service";
inline constexpr std::string_view FLAG_OPEN = "--open";

struct StartFlags {
    bool hidden = false;    // "--restarted" and "--hidden"
    bool minimized = false; // "--restarted" and "--minimized"
    // The ids of the first "--wake=" argument, empty pieces included.
    std::vector<std::string> wake;
    bool operator==(const StartFlags&) const = default;
};

// True when an element other than the first equals `flag` exactly.
bool args_contain(std::span<const std::string> args, std::string_view flag);

// True when the first argument after the program's path is exactly "--version".
bool version_requested(std::span<const std::string> args);

StartFlags start_flags_from_args(std::span<const std::string> args);

// Whether "main" stays hidden at start: never without a tray to bring it back, and after the program's own
// restart only "--hidden" hides it. Reads `startMinimized` under the state lock.
bool start_hidden(App& app);

} // namespace ombrix
