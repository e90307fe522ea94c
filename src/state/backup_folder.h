#pragma once

// The daily backups' folder: where it is, which dated files it holds, and which of them an older version
// locked.

#include "state/file_ops.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::string_view LOCKED_BACKUP_KEY = "ombrixBackup";
// Daily backups kept by pruning, besides the marked ones.
inline constexpr std::size_t DAILY_BACKUPS_KEPT = 7;

// The folder "backups" beside the file `state_path` resolves to, so a linked state.json has its backups
// beside the link's target. The folder need not exist.
std::filesystem::path backups_dir(const std::filesystem::path& state_path);

// "state-<date>.json" in `folder`.
std::filesystem::path daily_backup_path(const std::filesystem::path& folder, std::string_view date);

// The dates of the files named "state-<date>.json" whose date is a real calendar date written exactly as
// "%Y-%m-%d", oldest first; folders and links of such names are left out. A folder that is missing or
// cannot be listed gives none.
std::vector<std::string> list_backup_dates(const std::filesystem::path& folder, FileOps& files);

// `dates` without the ones later than the day after `today`; unchanged when `today` is not a date.
std::vector<std::string> drop_future_backup_dates(std::vector<std::string> dates, std::string_view today);

// The text is a JSON object with the key of the old lock marker; false also for a text that is not JSON.
bool has_locked_backup_marker(std::string_view text);

} // namespace ombrix
