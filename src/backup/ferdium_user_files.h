#pragma once

// Ferdium's data folder and the custom styles and scripts it keeps for its recipes ("user.css" and
// "user.js" in a recipe's folder).

#include "backup/ferdium_export.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {
class System;
}

namespace ombrix {

inline constexpr std::size_t FERDIUM_USER_FILE_MAX_BYTES = 65'536;
inline constexpr std::size_t FERDIUM_RECIPE_ID_MAX_BYTES = 100;

// "Ferdium" in the folder where this system keeps programs' per-user settings, when that leads to an
// existing folder (through a link too).
std::optional<std::filesystem::path> ferdium_data_dir(platform::System& system);
std::optional<std::filesystem::path> ferdium_data_dir_in(const std::optional<std::filesystem::path>& settings_folder);
bool ferdium_found(platform::System& system);

// An id that may name a folder: 1 to 100 bytes of ASCII letters, digits, ".", "-" and "_", not beginning
// with "." and not "dev" (the folder of recipes in development).
bool ferdium_recipe_id_usable(std::string_view id);

// The text of a user file: an existing plain file (no link, no folder) of at most 64 KiB, valid UTF-8 and
// not blank; none otherwise, and none on any failure to read it.
std::optional<std::string> read_ferdium_user_file(const std::filesystem::path& path);

// The user files of every recipe the export's services name, from `data_dir`'s "recipes" folder: for each
// usable id the first of "recipes/dev/<id>" and "recipes/<id>" that is a folder (its parent one too, neither
// a link) is read, even when it holds neither file. Ids without a used file get no entry. Never fails.
FerdiumExport::UserFileMap read_ferdium_user_files(const FerdiumExport& export_data,
                                                   const std::filesystem::path& data_dir);

// Fills the export's user files from Ferdium's data folder on this system; none when there is no such
// folder. Blocking file work: not on the main thread, and never under the state lock.
void collect_ferdium_user_files(FerdiumExport& export_data, platform::System& system);

} // namespace ombrix
