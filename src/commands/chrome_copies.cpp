/*
 * Prepares what the chrome is given: state and settings are taken by value, so replacing the
 * verifier does not touch the caller's record unless it is moved in.
 */
#include "commands/chrome_copies.h"

namespace ombrix::commands {

void hide_lock_verifier(Settings& settings)
{
    if (settings.lock)
        settings.lock = std::string(LOCK_MARKER);
}

AppState state_for_chrome(AppState copy, bool safe_mode, const platform::PlatformFacts& platform)
{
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
    // Decides on the comma: in {} the last non-blank character before the closing brace is the
    // opening one, giving {"cutOut":true}, while {"a":1} becomes {"a":1,"cutOut":true}.
    bool empty = state_json.find_last_not_of(" \t\r\n", end - 1) == state_json.find('{');
    std::string_view key = cut_out ? ",\"cutOut\":true" : ",\"cutOut\":false";
    if (empty)
        key.remove_prefix(1);
    state_json.insert(end, key);
    return state_json;
}

std::string settings_answer(Settings settings)
{
    hide_lock_verifier(settings);
    return settings_to_json(settings);
}

} // namespace ombrix::commands
