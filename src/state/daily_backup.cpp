/*
 * Turns a just-saved state text into the dated backup file of the local day. The first backup of a
 * day is written and followed by pruning, while a later one must be owned, by an earlier write or
 * by adopt_once, and be past the spacing. The text is read back before either write, so a broken
 * or empty state never replaces a backup. The newest date, owned date and last write time carry
 * over from one step to the next.
 */
#include "state/daily_backup.h"

#include "base/log.h"
#include "state/backup_folder.h"
#include "state/local_date.h"
#include "state/read_app_state.h"
#include "state/write_atomic.h"

#include <fmt/format.h>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t NANOSECONDS_PER_TICK = 100;
constexpr std::uint64_t SPACING_TICKS =
    static_cast<std::uint64_t>(std::chrono::nanoseconds(DAILY_BACKUP_SPACING).count()) / NANOSECONDS_PER_TICK;

platform::Clock::Duration ticks_to_duration(std::uint64_t ticks)
{
    return std::chrono::duration_cast<platform::Clock::Duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(ticks * NANOSECONDS_PER_TICK)));
}

} // namespace

std::string daily_backup_text(AppState state)
{
    remove_unkept_top_level_keys(state.extra);
    AppState copy = backup_copy(state);
    // The lock is moved only after backup_copy has read the state, and it replaces whatever the
    // copy holds there.
    copy.settings.lock = std::move(state.settings.lock);
    std::string out;
    json::Writer w(out, json::Style::pretty, 0);
    ser_app_state_pretty(copy, w);
    return out;
}

DailyBackups::DailyBackups(fs::path state_path, std::optional<std::uint64_t> version_start_time, FileOps& files,
                           platform::Clock& clock)
    : m_state_path(std::move(state_path)), m_version_start_time(version_start_time), m_files(files), m_clock(clock)
{
}

std::optional<platform::Clock::Duration> DailyBackups::step(std::string_view text)
{
    const std::string today = today_local_date(m_clock);
    const std::uint64_t now = m_clock.wall_filetime();
    const fs::path folder = backups_dir(m_state_path);

    if (!m_newest_date) {
        auto dates = drop_future_backup_dates(list_backup_dates(folder, m_files), today);
        m_newest_date = dates.empty() ? std::nullopt : std::optional<std::string>(dates.back());
    }

    // The dates compare as text in calendar order, and a folder with no usable date counts as
    // older than today.
    if (!*m_newest_date || **m_newest_date < today) {
        // Leaving before m_newest_date is set keeps the day open, so the next save with content
        // can still make its first backup.
        auto state = read_back(text);
        if (!state)
            return std::nullopt;
        // Set before the write: a failed first backup of the day is not tried again in this run.
        m_newest_date = today;
        m_last_write = now;
        auto written = write(*state, folder, today);
        if (written) {
            m_own_date = today;
            prune(folder, today);
        }
        report(written);
        return std::nullopt;
    }

    adopt_once(folder, today);
    if (m_own_date != today)
        return std::nullopt;
    // The first comparison lets a clock that went back write at once, and keeps the unsigned
    // subtraction from wrapping. With a write 10 s ago, 590 s remain.
    if (m_last_write && *m_last_write <= now && now - *m_last_write < SPACING_TICKS)
        return ticks_to_duration(SPACING_TICKS - (now - *m_last_write));

    auto state = read_back(text);
    if (!state)
        return std::nullopt;
    // Set even if the write then fails, so that a retry waits the full spacing.
    m_last_write = now;
    auto written = write(*state, folder, today);
    report(written);
    if (!written)
        return std::chrono::duration_cast<platform::Clock::Duration>(DAILY_BACKUP_SPACING);
    return std::nullopt;
}

std::optional<AppState> DailyBackups::read_back(std::string_view text) const
{
    auto state = read_app_state(text);
    if (!state || (state->services.empty() && state->workspaces.empty()))
        return std::nullopt;
    return std::move(*state);
}

IoResult<void> DailyBackups::write(const AppState& state, const fs::path& folder, const std::string& date)
{
    return write_atomic(daily_backup_path(folder, date), daily_backup_text(state), true, m_files, m_clock);
}

void DailyBackups::prune(const fs::path& folder, const std::string& today)
{
    auto dates = drop_future_backup_dates(list_backup_dates(folder, m_files), today);
    if (dates.size() <= DAILY_BACKUPS_KEPT)
        return;
    // Dates come oldest first, so nine dates with seven kept make the first two candidates. A
    // marked file is skipped, and no other is deleted in its place.
    for (std::size_t i = 0; i < dates.size() - DAILY_BACKUPS_KEPT; ++i) {
        fs::path path = daily_backup_path(folder, dates[i]);
        auto text = m_files.read(path);
        if (text && has_locked_backup_marker(*text))
            continue;
        (void)m_files.remove(path);
    }
}

void DailyBackups::adopt_once(const fs::path& folder, const std::string& today)
{
    if (!m_version_start_time || m_own_date || m_adoption_tried)
        return;
    // Set before the checks, so a file that fails them is not looked at again in this run.
    m_adoption_tried = true;
    fs::path path = daily_backup_path(folder, today);
    auto meta = m_files.metadata(path);
    if (!meta || meta->last_write < *m_version_start_time)
        return;
    auto text = m_files.read(path);
    if (!text || has_locked_backup_marker(*text))
        return;
    m_own_date = today;
    // The file's own time goes in, so one written 100 s ago still defers the next write for 500 s.
    m_last_write = meta->last_write;
}

void DailyBackups::report(const IoResult<void>& result)
{
    if (result) {
        m_error_reported = false;
        return;
    }
    if (!m_error_reported)
        log_line(fmt::format("could not write the daily backup: {}", result.error().display()));
    m_error_reported = true;
}

} // namespace ombrix
