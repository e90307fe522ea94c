#pragma once

// The running program's backups folder, the date of its newest daily backup, and opening it for the user.

#include "state/file_ops.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrix {

class App;

// The "backups" folder beside the state file; refused with "Ombrix isn’t saving this session, so it keeps
// no backups" while nothing is saved. Takes the state lock briefly.
std::expected<std::filesystem::path, std::string> backups_dir_or_error(App& app);

// The newest daily backup's date, not counting those dated after tomorrow; none while saving is off or
// when no backup qualifies.
std::optional<std::string> last_auto_backup(App& app, FileOps& files);

// Makes the folder (with its parents) and opens it in the system's file browser. Blocking.
std::expected<void, std::string> show_backups(App& app, FileOps& files);

} // namespace ombrix
