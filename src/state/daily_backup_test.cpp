/*
 * Drives DailyBackups through step against a scratch folder, a hand-moved clock and file
 * operations that fail on request, then reads the files back. Expected contents come from
 * daily_backup_text, so most tests settle when a backup is written, kept or deleted, and the first
 * one settles what it holds. The number of services acts as a fingerprint: states with 1, 2 or 3
 * of them give different texts, which shows which save reached the disk.
 */
#include "state/daily_backup.h"

#include "base/json.h"
#include "state/backup_folder.h"
#include "state/faulty_file_ops.h"
#include "state/state_files_test_support.h"
#include "state/test_notes.h"
#include "state/write_atomic.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

namespace ombrix {
namespace {

using namespace state_files_testing;
using namespace std::chrono_literals;
using testing_notes::notes_of;

constexpr std::string_view TODAY = "2025-12-17";

// The member order matters: backups is built from dir, and todays from backups. daily refers to
// files and clock, so it is declared after them and destroyed first.
struct DailyBackupTest : ::testing::Test {
    ScratchFolder dir;
    FaultyFileOps files;
    SteppingClock clock;
    fs::path backups = dir / "backups";
    fs::path todays = daily_backup_path(backups, TODAY);
    std::optional<std::uint64_t> version_start;
    std::optional<DailyBackups> daily;

    // Backups are named by local date, so the zone is fixed to make today match TODAY on any
    // machine.
    DailyBackupTest() { use_utc(); }

    // Built on first use, so a test can set version_start before its first step. A daily.reset()
    // followed by another step acts as a new run on the same folder.
    DailyBackups& backup()
    {
        if (!daily)
            daily.emplace(dir / "state.json", version_start, files, clock);
        return *daily;
    }
    std::optional<platform::Clock::Duration> step(const AppState& state)
    {
        return backup().step(state_json_compact(state));
    }
    static std::string backup_of(const AppState& state) { return daily_backup_text(state); }
    void old_backup(std::string_view date, std::string_view text = "{\"services\":[]}")
    {
        write_text(daily_backup_path(backups, date), text);
    }
    std::vector<std::string> dates() { return list_backup_dates(backups, files); }
};

TEST_F(DailyBackupTest, BackupTextHoldsEachKeyOnceAndKeepsTheAppLock)
{
    AppState state = state_with_services(1);
    state.settings.lock = "verifier";
    state.settings.download_dir = "/home/me/Downloads";
    state.settings.lock_after_minutes = 5;
    state.unlock_fails = 3;
    // What a saved text read back carries: the chrome-only keys among the unknown ones, and legacy keys.
    state.extra["platform"] = "windows";
    // Set to true here but expected false below, so an extra value that slipped through would
    // show.
    state.extra["safeMode"] = true;
    state.extra["todos"] = json::Value::array();
    state.extra["laterKey"] = 1;

    const std::string text = daily_backup_text(state);
    // Pretty output breaks the line right after the opening brace, at index 1.
    EXPECT_EQ(text.find('\n'), 1u) << "pretty";
    auto members = json::parse_object_members(text);
    ASSERT_TRUE(members);
    // A multiset over the member list shows a key written twice, which a lookup by key could not.
    std::multiset<std::string> keys;
    for (const auto& m : *members)
        keys.insert(m.key);
    for (const auto& key : keys)
        EXPECT_EQ(keys.count(key), 1u) << key;
    auto value = json::parse(text).value();
    EXPECT_EQ(value["platform"], "");
    for (const char* flag : {"codesigned", "safeMode", "ownAttention", "appimageNote", "appmenuOffer"})
        EXPECT_EQ(value[flag], false) << flag;
    EXPECT_FALSE(value.contains("todos"));
    EXPECT_EQ(value["laterKey"], 1);
    EXPECT_EQ(value["settings"]["lock"], "verifier");
    EXPECT_EQ(value["settings"]["lockAfterMinutes"], 5);
    // Passes both when the key is absent and when it is null.
    EXPECT_FALSE(value["settings"].contains("downloadDir") && !value["settings"]["downloadDir"].is_null());
    EXPECT_EQ(value["unlockFails"], 0);
}

TEST_F(DailyBackupTest, FirstSaveOfADayWithContentWritesTheBackup)
{
    EXPECT_EQ(step(state_with_services(0)), std::nullopt);
    EXPECT_FALSE(fs::exists(backups)) << "an empty state makes no backup";
    // Neither of these two refused saves may use up the day's first backup, which is still written
    // below.
    EXPECT_EQ(backup().step("{\"services\":"), std::nullopt);
    EXPECT_FALSE(fs::exists(backups)) << "nor a text that does not read back";

    AppState one = state_with_services(1);
    EXPECT_EQ(step(one), std::nullopt);
    EXPECT_EQ(read_text(todays), backup_of(one));

    AppState workspaces_only = state_with_services(0);
    workspaces_only.workspaces.push_back(test_workspace("w"));
    // The next day gets its own file although this run already wrote one for the day before.
    clock.advance(24h);
    step(workspaces_only);
    EXPECT_EQ(read_text(daily_backup_path(backups, "2025-12-18")), backup_of(workspaces_only));
}

TEST_F(DailyBackupTest, LaterSavesOfTheDayAreSpacedBy600Seconds)
{
    AppState first = state_with_services(1), second = state_with_services(2), third = state_with_services(3);
    step(first);
    clock.advance(10s);
    EXPECT_EQ(step(second), 590s);
    EXPECT_EQ(read_text(todays), backup_of(first));

    // 10 s and 590 s make exactly 600 s, which is no longer below the spacing, so the write goes
    // through.
    clock.advance(590s);
    EXPECT_EQ(step(second), std::nullopt);
    EXPECT_EQ(read_text(todays), backup_of(second));

    clock.advance(599s + 999ms);
    EXPECT_EQ(step(third), 1ms);
    EXPECT_EQ(read_text(todays), backup_of(second));
}

TEST_F(DailyBackupTest, AClockThatWentBackDoesNotDefer)
{
    step(state_with_services(1));
    clock.advance(5s);
    // Wall time counts ticks of 100 ns, so this is one hour back and puts now before the last
    // write. The date must stay the same, since todays is read below.
    clock.set_wall(clock.wall_filetime() - 3600ULL * 10'000'000);
    AppState later = state_with_services(2);
    EXPECT_EQ(step(later), std::nullopt);
    EXPECT_EQ(read_text(todays), backup_of(later));
}

TEST_F(DailyBackupTest, PruningKeepsTheNewestSevenAndMarkedFiles)
{
    // Days 9 to 16 and today make nine countable dates, two over the limit: the 9th is spared by
    // its marker and the 10th is deleted.
    for (int day = 9; day <= 16; ++day)
        old_backup(fmt::format("2025-12-{:02}", day));
    old_backup("2025-12-09", R"({"ombrixBackup":"locked by an old version"})");
    old_backup("2025-12-25"); // a clock set back once: neither counted nor deleted
    write_text(backups / "notes.txt", "mine");

    step(state_with_services(1));
    EXPECT_EQ(dates(), (std::vector<std::string>{"2025-12-09", "2025-12-11", "2025-12-12", "2025-12-13",
                                                 "2025-12-14", "2025-12-15", "2025-12-16", "2025-12-17",
                                                 "2025-12-25"}));
    EXPECT_TRUE(fs::exists(backups / "notes.txt"));
}

TEST_F(DailyBackupTest, PruningDeletesUnreadableOldBackups)
{
    // With today's there are ten dates, so the 8th, 9th and 10th must go. The 8th cannot be
    // checked for a marker, and the failed read does not protect it.
    for (int day = 8; day <= 16; ++day)
        old_backup(fmt::format("2025-12-{:02}", day));
    files.read_fault = FaultyFileOps::fail_always(daily_backup_path(backups, "2025-12-08"),
                                                  FaultyFileOps::sharing_violation());
    step(state_with_services(1));
    EXPECT_EQ(dates().front(), "2025-12-11");
    EXPECT_EQ(dates().size(), 7u);
}

TEST_F(DailyBackupTest, FutureBackupIsNotTakenAsTheNewest)
{
    // If future dates were not dropped, this one would pass for the newest, and this run would
    // write no backup for today.
    old_backup("2025-12-20");
    step(state_with_services(1));
    EXPECT_TRUE(fs::exists(todays));
}

TEST_F(DailyBackupTest, FailedBackupsAreLoggedOncePerRunOfFailures)
{
    // The fault is matched against the temporary path, since the new file is flushed before it
    // takes its final name.
    const fs::path temp = temp_path_for(todays);
    bool failing = true;
    files.flush_fault = [&](const fs::path& p) -> std::optional<IoError> {
        if (failing && p == temp)
            return FaultyFileOps::disk_full();
        return std::nullopt;
    };
    const std::string line = "could not write the daily backup: " + FaultyFileOps::disk_full().display();

    std::vector<std::string> log = notes_of([&] { EXPECT_EQ(step(state_with_services(1)), std::nullopt); });
    EXPECT_EQ(log, std::vector<std::string>{line});
    // More than 600 s pass, so the spacing cannot be the reason why nothing is tried.
    clock.advance(700s);
    log = notes_of([&] { EXPECT_EQ(step(state_with_services(2)), std::nullopt); });
    EXPECT_EQ(log, std::vector<std::string>{}) << "a failed first backup of the day is not tried again";
    EXPECT_FALSE(fs::exists(todays));

    // A run that owns today's backup: a failed rewrite is logged once and deferred 600 s.
    daily.reset();
    failing = false;
    step(state_with_services(1));
    ASSERT_TRUE(fs::exists(todays));
    failing = true;
    clock.advance(700s);
    log = notes_of([&] {
        // A failed try also counts as the last write, so the second one is due exactly 600 s
        // later; the two failures make one log line.
        EXPECT_EQ(step(state_with_services(2)), 600s);
        clock.advance(600s);
        EXPECT_EQ(step(state_with_services(2)), 600s);
    });
    EXPECT_EQ(log, std::vector<std::string>{line});
    failing = false;
    clock.advance(600s);
    log = notes_of([&] { EXPECT_EQ(step(state_with_services(3)), std::nullopt); });
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(read_text(todays), backup_of(state_with_services(3)));
    failing = true;
    clock.advance(600s);
    log = notes_of([&] { step(state_with_services(4)); });
    EXPECT_EQ(log, std::vector<std::string>{line}) << "a success re-arms the message";
}

TEST_F(DailyBackupTest, TodaysBackupIsAdoptedOnlyFromThisVersion)
{
    const std::uint64_t now = clock.wall_filetime();
    const std::uint64_t hour = 3600ULL * 10'000'000;
    const std::string earlier_text = backup_of(state_with_services(9));
    struct Case {
        const char* name;
        std::optional<std::uint64_t> version_start;
        std::uint64_t written;
        std::string text;
        bool adopted;
    };
    // The files are at least an hour old, so the spacing defers none of them and the step gives
    // the same answer in each case. Only the file's text tells whether it was adopted.
    const Case cases[] = {
        {"written by this version in an earlier run", now - 2 * hour, now - hour, earlier_text, true},
        {"written at the very start of this version", now - hour, now - hour, earlier_text, true},
        {"written by the version before an update", now - hour, now - 2 * hour, earlier_text, false},
        {"no version start (a load with a notice)", std::nullopt, now - hour, earlier_text, false},
        {"locked by an older version", now - 2 * hour, now - hour, R"({"ombrixBackup":1})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        fs::path file = daily_backup_path(folder / "backups", TODAY);
        write_text(file, c.text);
        set_last_write(file, c.written);
        // Each case needs a fresh object, since adoption is tried once per object.
        DailyBackups run(folder / "state.json", c.version_start, files, clock);
        AppState now_state = state_with_services(1);
        EXPECT_EQ(run.step(state_json_compact(now_state)), std::nullopt);
        EXPECT_EQ(read_text(file), c.adopted ? backup_of(now_state) : c.text);
    }
}

TEST_F(DailyBackupTest, AdoptedBackupWrittenMomentsAgoIsDeferred)
{
    write_text(todays, backup_of(state_with_services(9)));
    // 100 s of the 600 have passed, counted from the file's own time, which leaves 500 s.
    set_last_write(todays, clock.wall_filetime() - 100ULL * 10'000'000);
    version_start = clock.wall_filetime() - 3600ULL * 10'000'000;
    EXPECT_EQ(step(state_with_services(1)), 500s);
    EXPECT_EQ(read_text(todays), backup_of(state_with_services(9)));
}

} // namespace
} // namespace ombrix
