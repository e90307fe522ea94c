#pragma once

// The daily backups the saver keeps after each successful save: the first save of a local day with at
// least one service or workspace writes that day's file and prunes the folder; later saves rewrite it at
// most every 600 s, and only when this run wrote or adopted it.

#include "platform/clock.h"
#include "state/app_state.h"
#include "state/file_ops.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

inline constexpr std::chrono::seconds DAILY_BACKUP_SPACING{600};

// The pretty text of a daily backup of `state` (a state read back from a saved text). It is cleared like
// an exported backup, except that the app-lock verifier stays: a daily backup never leaves this computer,
// and a state restored from it in place of a damaged file must stay locked. The twelve top-level keys that
// are never kept are taken out of the extra keys first, so that each key occurs once.
std::string daily_backup_text(AppState state);

// The saver's memory for the daily backups, for the life of the saver thread.
class DailyBackups {
public:
    // `version_start_time` (wall units): when the running version first started, if it started before and
    // this start's load was clean; a backup of today written since then counts as this version's own.
    DailyBackups(std::filesystem::path state_path, std::optional<std::uint64_t> version_start_time, FileOps& files,
                 platform::Clock& clock);

    // The backup step for a compact state text just written (or deferred and now due). Answers how long
    // to wait before that text is to be written as today's backup, or none when nothing is deferred.
    std::optional<platform::Clock::Duration> step(std::string_view text);

private:
    std::optional<AppState> read_back(std::string_view text) const;
    IoResult<void> write(const AppState& state, const std::filesystem::path& folder, const std::string& date);
    void prune(const std::filesystem::path& folder, const std::string& today);
    void adopt_once(const std::filesystem::path& folder, const std::string& today);
    void report(const IoResult<void>& result);

    std::filesystem::path m_state_path;
    std::optional<std::uint64_t> m_version_start_time;
    FileOps& m_files;
    platform::Clock& m_clock;

    // The outer none: the folder was not listed yet in this run.
    std::optional<std::optional<std::string>> m_newest_date;
    std::optional<std::string> m_own_date;
    std::optional<std::uint64_t> m_last_write; // wall units
    bool m_adoption_tried = false;
    bool m_error_reported = false;
};

} // namespace ombrix
