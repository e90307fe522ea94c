#pragma once

// Choosing a backup file to bring back: the file is checked as a backup, and its text goes to the chrome,
// which shows the import's preview with it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrix {

class App;

// The text of the file at `path` when it is a backup the import would take: at most MAX_BACKUP_BYTES of
// UTF-8, without the old lock marker, accepted by the backup reader. Reads at most one byte past the limit,
// whatever the file claims. Blocking.
std::expected<std::string, std::string> read_backup_file(const std::filesystem::path& path, std::uint64_t now_ms);

// The restore_backup command's work, from a thread that may wait (never the main thread): an open dialog in
// the backups folder (or the downloads folder), then read_backup_file. None when the user cancels.
std::expected<std::optional<std::string>, std::string> restore_backup(App& app);

} // namespace ombrix
