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

std::string settings_answer(Settings settings)
{
    hide_lock_verifier(settings);
    return settings_to_json(settings);
}

} // namespace ombrix::commands
