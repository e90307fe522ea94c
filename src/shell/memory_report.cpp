/*
 * Builds the answers of the shell's small commands as ready JSON text, or as a fixed refusal. Only
 * the memory report reads live values.
 */
#include "shell/memory_report.h"

#include "shell/app.h"
#include "shell/tray_values.h"
#include "state/command_args.h"

namespace ombrix {

std::string memory_report_json(bool saving_power, std::optional<std::uint64_t> ram)
{
    std::string out = R"({"savingPower":)";
    out += saving_power ? "true" : "false";
    out += R"(,"ram":)";
    out += ram ? std::to_string(*ram) : std::string("null");
    out += '}';
    return out;
}

std::string get_memory(App& app)
{
    bool saving_power = false;
    {
        // The inner scope ends the lock before the memory query below, so a blocking query does
        // not hold up other users of the state.
        auto& shared = app.shared();
        auto& values = tray_values(app);
        auto guard = shared.lock();
        saving_power = values.on_battery;
    }
    return memory_report_json(saving_power, app.system().total_memory());
}

std::expected<std::string, std::string> set_app_menu(const json::Value& args)
{
    // Only the type of `on` matters: true and false both reach the refusal.
    if (auto on = bool_arg(args, "on", "set_app_menu"); !on)
        return std::unexpected(on.error());
    return std::unexpected(std::string(APP_MENU_REFUSAL));
}

std::string os_privacy()
{
    return "[]";
}

std::string spell_dictionaries()
{
    return "[]";
}

} // namespace ombrix
