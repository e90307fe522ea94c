#pragma once

// update_settings: the chrome replaces the settings record whole, except for the fields that have commands
// of their own, and under the rules that keep a set app lock from being weakened here.

#include "commands/area_calls.h"
#include "commands/command_table.h"
#include "state/settings.h"

namespace ombrix::commands {

// The record to store, from the stored one and the chrome's (already repaired): the download folder, the
// lock verifier, the installed extensions, the extension switch and the unknown keys stay as stored; a
// notification pause ends when do-not-disturb changes; while a password is set the idle lock can only be
// turned on or shortened and the session lock not turned off; Windows Hello can be turned on only without
// a password and when it is available, and always off.
Settings merge_settings(const Settings& stored, Settings incoming, HelloAvailability hello);

Answer update_settings(CommandContext& ctx);

} // namespace ombrix::commands
