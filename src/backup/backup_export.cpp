#include "backup/backup_export.h"

#include "backup/backups_folder.h"
#include "backup/locked_backup.h"
#include "downloads/download_names.h"
#include "downloads/path_text.h"
#include "platform/opener.h"
#include "shell/app.h"
#include "shell/file_dialog.h"
#include "shell/native_strings.h"
#include "state/app_state.h"
#include "state/local_date.h"
#include "state/write_atomic.h"

namespace ombrix {

namespace {

constexpr std::string_view UNLOCK_FIRST = "Unlock Ombrix first";
constexpr std::string_view TOO_BIG = "This backup is too big to restore later; remove some custom styles";
constexpr std::string_view COULDNT_SAVE = "Couldn\u2019t save the backup: ";

bool app_locked(App& app)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    return shared.locked;
}

// The backups folder when it can be made, else the downloads folder, else where the system likes.
std::optional<std::filesystem::path> starting_folder(App& app, FileOps& files)
{
    if (auto folder = backups_dir_or_error(app); folder && files.create_folders(*folder))
        return *folder;
    return downloads_dir(app);
}

} // namespace

std::string default_backup_name(App& app)
{
    return "ombrix-backup-" + today_local_date(app.clock()) + ".json";
}

std::expected<std::optional<std::string>, std::string> export_backup(App& app, FileOps& files)
{
    if (app_locked(app))
        return std::unexpected(std::string(UNLOCK_FIRST));
    platform::DialogRequest request{.kind = platform::DialogKind::save,
                                    .title = tr("pickSaveBackup"),
                                    .folder = starting_folder(app, files),
                                    .name = default_backup_name(app),
                                    .filters = {{"Backup", {"json"}}},
                                    .owner = std::string(MAIN_WINDOW_LABEL)};
    auto chosen = ask_file_dialog(app, std::move(request));
    if (!chosen)
        return std::unexpected(std::move(chosen.error()));
    if (!*chosen)
        return std::optional<std::string>{};
    const std::filesystem::path& path = **chosen;

    AppState copy;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // The lock is not held while the dialog is open: the app may have been locked meanwhile.
        if (shared.locked)
            return std::unexpected(std::string(UNLOCK_FIRST));
        copy = shared.state;
    }
    const std::string text = backup_json(copy);
    if (text.size() > MAX_BACKUP_BYTES)
        return std::unexpected(std::string(TOO_BIG));
    // Through a temporary sibling: a failed write must not cost the user an older backup of that name.
    if (auto written = write_atomic(path, text, true, files, app.clock()); !written)
        return std::unexpected(std::string(COULDNT_SAVE) + written.error().display());
    if (auto* opener = app.system().opener())
        (void)opener->reveal(path);
    return lossy_text(path.native());
}

} // namespace ombrix
