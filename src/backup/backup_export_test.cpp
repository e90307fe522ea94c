/*
 * Runs export_backup against a fixture with a simulated save dialog and opener, then looks at both
 * what the user would have seen and what lies on disk. export_with supplies the dialog's answer, a
 * FileOps that may fail on purpose and a step to run in between, so the cancel, write-fault and
 * locked-meanwhile paths can be reached without a real window. Folders are listed after the call
 * as well, which catches a temporary file left behind.
 */
#include "backup/backup_export.h"

#include "backup/backup_test_fixture.h"
#include "downloads/download_names.h"
#include "state/faulty_file_ops.h"
#include "state/write_atomic.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ombrix {
namespace {

using namespace backup_testing;
namespace fs = std::filesystem;

// Noon UTC on 7 March 2025, in seconds: the same calendar day in zones less than twelve hours
// ahead of UTC.
constexpr std::int64_t MARCH_7 = 1'741'348'800;
const std::string UNLOCK_FIRST = "Unlock Ombrix first";
using Saved = std::expected<std::optional<std::string>, std::string>;

// Carries an extension, a lock verifier and a download folder, so that the written file can be
// searched for what a backup must leave out.
AppState two_services()
{
    AppState state;
    state.settings = settings_default();
    state.services = {test_service("a", "Mail"), test_service("b", "Chat")};
    state.services[0].extensions = {"ext-1"};
    state.settings.lock = "verifier";
    state.settings.download_dir = "/home/me/Downloads";
    state.pending_deletes = {"gone"};
    state.unlock_fails = 3;
    return state;
}

// An `answer` of none is a cancelled dialog.
std::expected<std::optional<std::string>, std::string> export_with(BackupFixture& f, std::optional<fs::path> answer,
                                                                   FileOps& files = real_file_ops(),
                                                                   std::function<void()> between = {})
{
    return f.with_dialogs([&] { return export_backup(f.app, files); }, {std::move(answer)}, std::move(between));
}

TEST(ExportBackup, TheSaveDialogProposesTodaysNameInTheBackupsFolder)
{
    BackupFixture f(two_services());
    f.set_today(MARCH_7);
    EXPECT_EQ(export_with(f, std::nullopt), Saved{});
    BackupFixture off(two_services(), false);
    off.set_today(MARCH_7);
    // A default Saved is a success holding no path, which is how a cancel differs from an error.
    EXPECT_EQ(export_with(off, std::nullopt), Saved{});

    ASSERT_EQ(f.system.sim_dialogs().shown().size(), 1u);
    const auto& request = f.system.sim_dialogs().shown()[0];
    EXPECT_EQ(request.kind, platform::DialogKind::save);
    EXPECT_EQ(request.title, "Save a backup");
    EXPECT_EQ(request.name, "ombrix-backup-2025-03-07.json");
    EXPECT_EQ(request.filters, (std::vector<platform::FileFilter>{{"Backup", {"json"}}}));
    EXPECT_EQ(request.owner, "main");
    EXPECT_EQ(request.folder, f.backups());
    // The folder is made before the dialog opens, so it is there even after a cancel.
    EXPECT_TRUE(fs::is_directory(f.backups()));
    // Cancelled: nothing written, nothing shown.
    EXPECT_EQ(names_in(f.backups()), std::vector<std::string>{});
    EXPECT_TRUE(f.system.sim_opener().calls().empty());

    // Saving off: no backups folder, so the dialog starts where downloads go.
    ASSERT_EQ(off.system.sim_dialogs().shown().size(), 1u);
    EXPECT_EQ(off.system.sim_dialogs().shown()[0].folder, downloads_dir(off.app));
    EXPECT_FALSE(fs::exists(off.backups()));
}

TEST(ExportBackup, TheFileIsTheBackupTextAndReplacesAnOlderOneWhole)
{
    BackupFixture f(two_services());
    const fs::path target = f.folder / "mine" / "old-backup.json";
    // Far longer than the new text, so writing over the old bytes without replacing the file would
    // leave a tail of x and fail the comparison.
    write_text(target, std::string(100'000, 'x'));
    auto saved = export_with(f, target);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, target.string());
    const std::string text = read_text(target);
    EXPECT_EQ(text, backup_json(two_services()));
    // What belongs to this installation stays behind.
    EXPECT_EQ(text.find("verifier"), std::string::npos);
    EXPECT_EQ(text.find("ext-1"), std::string::npos);
    EXPECT_EQ(text.find("/home/me/Downloads"), std::string::npos);
    EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"old-backup.json"});
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits; only the owner may read or write the backup.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(f.system.sim_opener().calls(), (std::vector<platform::sim::SimOpener::Call>{{true, target}}));
    // The state itself keeps its verifier and history.
    EXPECT_EQ(f.state(), two_services());
}

TEST(ExportBackup, AFailedWriteKeepsTheOlderFileAsItWas)
{
    BackupFixture f(two_services());
    const fs::path target = f.folder / "old-backup.json";
    const std::string older = "{\"services\":[]}";
    struct Case {
        const char* what;
        std::function<void(FaultyFileOps&)> fault;
    };
    // Writing and flushing happen on the temporary sibling and the rename lands on the target, so
    // each fault is keyed to the path its step uses.
    const Case cases[] = {
        {"the disk is full", [&](FaultyFileOps& files) {
             files.write_fault = FaultyFileOps::fail_always(temp_path_for(target), FaultyFileOps::disk_full());
         }},
        {"the file is held open", [&](FaultyFileOps& files) {
             files.rename_fault = FaultyFileOps::fail_always(target, FaultyFileOps::sharing_violation());
         }},
        {"the flush fails", [&](FaultyFileOps& files) {
             files.flush_fault = FaultyFileOps::fail_always(temp_path_for(target), FaultyFileOps::disk_full());
         }},
    };
    for (const auto& c : cases) {
        // The older file and the faults start afresh, so one case can't affect the next.
        write_text(target, older);
        FaultyFileOps files;
        c.fault(files);
        auto saved = export_with(f, target, files);
        ASSERT_FALSE(saved) << c.what;
        EXPECT_TRUE(saved.error().starts_with("Couldn\u2019t save the backup: ")) << saved.error();
        EXPECT_EQ(read_text(target), older) << c.what;
        EXPECT_EQ(names_in(f.folder.path()), (std::vector<std::string>{"config", "old-backup.json"})) << c.what;
    }
    EXPECT_TRUE(f.system.sim_opener().calls().empty());
}

TEST(ExportBackup, ALockedAppWritesNothing)
{
    const fs::path name = "backup.json";
    {
        BackupFixture f(two_services());
        f.shared->locked = true;
        // Called without a dialog answer, since the refusal has to come before any dialog.
        EXPECT_EQ(export_backup(f.app, real_file_ops()), std::unexpected(UNLOCK_FIRST));
        EXPECT_TRUE(f.system.sim_dialogs().shown().empty());
    }
    {
        BackupFixture f(two_services());
        const fs::path target = f.folder.path() / name;
        // The dialog gets a usable path, but the app is locked in between; only the second check
        // in export_backup can catch that.
        auto saved = export_with(f, target, real_file_ops(), [&] {
            auto guard = f.shared->lock();
            f.shared->locked = true;
        });
        EXPECT_EQ(saved, std::unexpected(UNLOCK_FIRST));
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(temp_path_for(target)));
    }
}

} // namespace
} // namespace ombrix
