#pragma once

// Saving the whole state as a backup file the user names.

#include "state/file_ops.h"

#include <expected>
#include <optional>
#include <string>

namespace ombrix {

class App;

// "ombrix-backup-<local date>.json".
std::string default_backup_name(App& app);

// The export_backup command's work, from a thread that may wait (never the main thread): refused while the
// app is locked, before the save dialog and again after it; none when the user cancels. The text is that
// of backup_json, refused unwritten above MAX_BACKUP_BYTES, and replaces the chosen file whole (an older
// file of that name stays as it was when the write fails). The saved file is then shown in its folder.
// Answers the path as text.
std::expected<std::optional<std::string>, std::string> export_backup(App& app, FileOps& files);

} // namespace ombrix
