#include "commands/chrome_copies.h"

namespace ombrix::commands {

void hide_lock_verifier(Settings& settings)
{
    if (settings.lock)
        settings.lock = std::string(LOCK_MARKER);
}

AppState state_for_chrome(const AppState& state, bool safe_mode, const platform::PlatformFacts& platform)
{
    AppState copy = state;
    copy.platform = platform.platform;
    copy.codesigned = platform.codesigned;
    copy.safe_mode = safe_mode;
    copy.own_attention = false;
    copy.appimage_note = false;
    copy.appmenu_offer = false;
    hide_lock_verifier(copy.settings);
    return copy;
}

std::string with_cut_out(std::string state_json, bool cut_out)
{
    auto end = state_json.find_last_of('}');
    if (end == std::string::npos)
        return state_json;
    bool empty = state_json.find_last_not_of(" \t\r\n", end - 1) == state_json.find('{');
    state_json.insert(end, std::string(empty ? "" : ",") + "\"cutOut\":" + (cut_out ? "true" : "false"));
    return state_json;
}

std::string settings_answer(Settings settings)
{
    hide_lock_verifier(settings);
    return settings_to_json(settings);
}

} // namespace ombrix::commands
