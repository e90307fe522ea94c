#pragma once

#include "platform/folders.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform::posix {

// Looks up one environment variable; none when it is not set. Tests inject their own table.
using Env = std::function<std::optional<std::string>(std::string_view name)>;

// The process's own environment.
Env process_env();

// The per-user folders of APP_IDENTIFIER after the XDG base-directory rules:
//   config     $XDG_CONFIG_HOME or $HOME/.config,       then /app.ombrix.desktop
//   local_data $XDG_DATA_HOME   or $HOME/.local/share,  then /app.ombrix.desktop
//   cache      $XDG_CACHE_HOME  or $HOME/.cache,        then /app.ombrix.desktop
//   log        $XDG_STATE_HOME  or $HOME/.local/state,  then /app.ombrix.desktop/logs
// An XDG value that is empty or not absolute is ignored, as those rules demand; so is a HOME that is empty
// or not absolute, so that files never land relative to whatever folder the program was started in. When a
// folder has neither a usable XDG value nor a usable HOME, the answer is the error
// "Ombrix cannot find your home folder." Creates nothing.
std::expected<UserFolders, std::string> resolve_user_folders(const Env& env);

// The config base folder by the same rules ($XDG_CONFIG_HOME or $HOME/.config), without the identifier;
// none when neither is usable.
std::optional<std::filesystem::path> config_home(const Env& env);

} // namespace ombrix::platform::posix
