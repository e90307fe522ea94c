/*
 * Finds the backups folder from the running program's state path, and builds the newest date and
 * the opening of the folder on top of that. Both go through `backups_dir_or_error` first, so with
 * saving off neither touches the disk.
 */
#include "backup/backups_folder.h"

#include "platform/opener.h"
#include "shell/app.h"
#include "state/backup_folder.h"
#include "state/local_date.h"

namespace ombrix {

namespace {

constexpr std::string_view NOT_SAVING = "Ombrix isn\u2019t saving this session, so it keeps no backups";
constexpr std::string_view NO_OPENER = "Ombrix can\u2019t open folders on this system";

} // namespace

std::expected<std::filesystem::path, std::string> backups_dir_or_error(App& app)
{
    std::filesystem::path state_path;
    bool saving = false;
    {
        // The guard covers only the copying of these two values. The path is worked out, and any
        // disk work done, after the lock is released.
        auto& shared = app.shared();
        auto guard = shared.lock();
        saving = shared.saves();
        state_path = shared.state_path;
    }
    // Without a state file there is no folder beside it.
    if (!saving || state_path.empty())
        return std::unexpected(std::string(NOT_SAVING));
    return backups_dir(state_path);
}

std::optional<std::string> last_auto_backup(App& app, FileOps& files)
{
    auto folder = backups_dir_or_error(app);
    if (!folder)
        return std::nullopt;
    auto dates = drop_future_backup_dates(list_backup_dates(*folder, files), today_local_date(app.clock()));
    if (dates.empty())
        return std::nullopt;
    // The last date is the newest because the list is in ascending order.
    return dates.back();
}

std::expected<void, std::string> show_backups(App& app, FileOps& files)
{
    auto folder = backups_dir_or_error(app);
    if (!folder)
        return std::unexpected(std::move(folder.error()));
    // Made before the opener is looked up, so the folder exists afterwards even when nothing can
    // open it.
    if (auto made = files.create_folders(*folder); !made)
        return std::unexpected(made.error().display());
    auto* opener = app.system().opener();
    if (opener == nullptr)
        return std::unexpected(std::string(NO_OPENER));
    if (auto opened = opener->open(*folder); !opened)
        return std::unexpected(opened.error());
    return {};
}

} // namespace ombrix
