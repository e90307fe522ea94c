#pragma once

// The copies of the records that the chrome receives. The app-lock verifier never leaves the core: every
// copy carries a marker in its place, since the chrome only needs to know that a password is set.

#include "platform/platform_facts.h"
#include "state/app_state.h"
#include "state/settings.h"

#include <string>
#include <string_view>

namespace ombrix::commands {

inline constexpr std::string_view LOCK_MARKER = "set";

void hide_lock_verifier(Settings& settings);

// The state as get_state answers it: the chrome-only keys filled in (the platform's word and signature from
// the platform), the verifier replaced.
AppState state_for_chrome(AppState state, bool safe_mode, const platform::PlatformFacts& platform);

// A state answer (one JSON object) with `cutOut` added: whether the system can cut the page around a toast.
std::string with_cut_out(std::string state_json, bool cut_out);

// The settings as a command answers them (the form of state.json), the verifier replaced.
std::string settings_answer(Settings settings);

} // namespace ombrix::commands
