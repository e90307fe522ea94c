/*
 * Reads the program's arguments into flags and decides whether the window starts hidden. Apart
 * from the version check, everything skips the first argument, the program itself. The functions
 * keep no state, and only start_hidden looks beyond the arguments, at the tray and the settings.
 */
#include "shell/start_flags.h"

#include "base/utf8.h"
#include "shell/app.h"

#include <algorithm>

namespace ombrix {

namespace {
std::span<const std::string> after_program(std::span<const std::string> args)
{
    // subspan(1) on an empty span is undefined, so an empty list is returned as it is.
    return args.empty() ? args : args.subspan(1);
}
} // namespace

bool args_contain(std::span<const std::string> args, std::string_view flag)
{
    return std::ranges::any_of(after_program(args), [&](const std::string& a) { return a == flag; });
}

bool version_requested(std::span<const std::string> args)
{
    return args.size() >= 2 && args[1] == FLAG_VERSION;
}

StartFlags start_flags_from_args(std::span<const std::string> args)
{
    StartFlags flags;
    auto rest = after_program(args);
    // Arguments that are not valid Unicode are skipped here, as if they were not given.
    auto wake = std::ranges::find_if(
        rest, [](const std::string& a) { return a.starts_with(FLAG_WAKE_PREFIX) && utf8::is_valid(a); });
    // Only the first matching argument counts. Its list is cut at each comma and empty parts are
    // kept: "a,,b" gives "a", "" and "b", and an empty list gives one empty entry.
    if (wake != rest.end()) {
        std::string_view list = std::string_view(*wake).substr(FLAG_WAKE_PREFIX.size());
        while (true) {
            auto comma = list.find(',');
            flags.wake.emplace_back(list.substr(0, comma));
            if (comma == std::string_view::npos)
                break;
            list.remove_prefix(comma + 1);
        }
    }
    bool restarted = args_contain(args, FLAG_RESTARTED);
    // Hidden and minimized count only together with the restarted flag.
    flags.hidden = restarted && args_contain(args, FLAG_HIDDEN);
    flags.minimized = restarted && args_contain(args, FLAG_MINIMIZED);
    return flags;
}

bool start_hidden(App& app)
{
    const auto& args = app.args();
    bool has_tray = app.tray_checks() != nullptr;
    if (start_flags_from_args(args).hidden)
        return has_tray;
    // A restart follows its flags alone, so the start_minimized setting is not consulted.
    if (args_contain(args, FLAG_RESTARTED))
        return false;
    bool start_minimized = false;
    {
        auto guard = app.shared().lock();
        start_minimized = app.shared().state.settings.start_minimized;
    }
    return start_minimized && has_tray;
}

} // namespace ombrix
