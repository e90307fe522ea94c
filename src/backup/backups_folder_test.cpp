/*
 * Exercises the backups folder on real scratch files, with a simulated clock and opener. The date
 * tests set today, lay out file names and compare the newest date that qualifies. The folder tests
 * cover saving switched off, a folder made on demand and one that cannot be made, and check
 * whether the opener was called.
 */
#include "backup/backups_folder.h"

#include "backup/backup_test_fixture.h"
#include "state/faulty_file_ops.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace backup_testing;
namespace fs = std::filesystem;

// 2025-03-07 12:00 UTC and 2025-12-31 12:00 UTC.
constexpr std::int64_t MARCH_7 = 1'741'348'800;
constexpr std::int64_t DECEMBER_31 = 1'767'182'400;

TEST(LastAutoBackup, TheNewestDailyBackupNotAfterTomorrow)
{
    struct Case {
        const char* what;
        std::int64_t today;
        std::vector<const char*> files;
        std::optional<std::string> newest;
    };
    // In the first case two of the decoys are dated 8 March, which is tomorrow and would beat 7
    // March if accepted: one lacks the leading zeros and the other is a folder. 30 February is no
    // real day. The later cases set the limit at one day ahead, also across the end of a year.
    const Case cases[] = {
        {"only real daily backups count", MARCH_7,
         {"state-2025-03-07.json", "state-2025-3-8.json", "state-2025-02-30.json", "state-.json", "notes.txt",
          "state-2025-03-06.json.tmp", "state-2025-03-08.json/"},
         "2025-03-07"},
        {"tomorrow counts, the day after does not", MARCH_7,
         {"state-2025-03-06.json", "state-2025-03-07.json", "state-2025-03-08.json", "state-2025-03-09.json"},
         "2025-03-08"},
        {"on 31 December tomorrow is 1 January", DECEMBER_31,
         {"state-2025-12-30.json", "state-2026-01-01.json", "state-2026-01-02.json"}, "2026-01-01"},
        {"only future ones", MARCH_7, {"state-2025-03-09.json", "state-2026-01-01.json"}, std::nullopt},
        {"none", MARCH_7, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that no file of an earlier one is counted. With an empty
        // list the folder is never made.
        BackupFixture f;
        f.set_today(c.today);
        for (std::string_view name : c.files) {
            // A name ending in a slash is a folder, which is never a backup whatever its name.
            if (name.ends_with('/'))
                fs::create_directories(f.backups() / name.substr(0, name.size() - 1));
            else
                write_text(f.backups() / name, "{}");
        }
        EXPECT_EQ(last_auto_backup(f.app, real_file_ops()), c.newest) << c.what;
    }
}

TEST(LastAutoBackup, AMissingOrUnreadableFolderHasNone)
{
    BackupFixture f;
    f.set_today(MARCH_7);
    EXPECT_EQ(last_auto_backup(f.app, real_file_ops()), std::nullopt);
    write_text(f.backups() / "state-2025-03-07.json", "{}");
    FaultyFileOps files;
    files.list_fault = FaultyFileOps::fail_always(f.backups(), FaultyFileOps::access_denied());
    EXPECT_EQ(last_auto_backup(f.app, files), std::nullopt);
    // The same file is found once listing works, which shows that the fault, and not the name or
    // date, caused the empty answer above.
    EXPECT_EQ(last_auto_backup(f.app, real_file_ops()), "2025-03-07");
}

TEST(BackupsFolder, SavingOffKeepsNoBackups)
{
    BackupFixture f({}, false);
    f.set_today(MARCH_7);
    // A backup that would qualify lies on disk, so the empty answer below can only come from
    // saving being off.
    write_text(f.backups() / "state-2025-03-07.json", "{}");
    const std::string sentence = "Ombrix isn\u2019t saving this session, so it keeps no backups";
    EXPECT_EQ(backups_dir_or_error(f.app), std::unexpected(sentence));
    EXPECT_EQ(last_auto_backup(f.app, real_file_ops()), std::nullopt);
    EXPECT_EQ(show_backups(f.app, real_file_ops()), std::unexpected(sentence));
    EXPECT_TRUE(f.system.sim_opener().calls().empty());
}

TEST(BackupsFolder, ShowingMakesTheFolderAndOpensIt)
{
    BackupFixture f;
    ASSERT_FALSE(fs::exists(f.backups()));
    EXPECT_TRUE(show_backups(f.app, real_file_ops()));
    EXPECT_TRUE(fs::is_directory(f.backups()));
    // The new folder is open to its owner alone, mode 0700.
    EXPECT_EQ((fs::status(f.backups()).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_EQ(f.system.sim_opener().calls(), (std::vector<platform::sim::SimOpener::Call>{{false, f.backups()}}));

    // The folder already exists by now, so making it again must succeed for the opener's own text
    // to be the error that comes back.
    f.system.sim_opener().fail_with("No program opens folders");
    EXPECT_EQ(show_backups(f.app, real_file_ops()), std::unexpected(std::string("No program opens folders")));
}

TEST(BackupsFolder, AFolderThatCannotBeMadeAnswersTheSystemsText)
{
    BackupFixture f;
    // A file where the config folder should be.
    write_text(f.folder / "config", "not a folder");
    // The path needs `config` to be a folder, so making `backups` beneath it fails with the
    // system's error 20. That text is passed on unchanged, and the opener is not reached.
    auto shown = show_backups(f.app, real_file_ops());
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "Not a directory (os error 20)");
    EXPECT_TRUE(f.system.sim_opener().calls().empty());
}

} // namespace
} // namespace ombrix
