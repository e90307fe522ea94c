/*
 * Checks how daily backups are located, listed and filtered, together with the date texts and the
 * backup reader they rely on. The folder tests create real files, directories and links in a
 * scratch folder and list them through FaultyFileOps, which can also be told to fail. The
 * remaining tests are tables of input and expected answer that touch no files.
 */
#include "state/backup_folder.h"

#include "state/faulty_file_ops.h"
#include "state/local_date.h"
#include "state/parse_backup.h"
#include "state/state_files_test_support.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace state_files_testing;

TEST(BackupFolder, BesideTheFileALinkPointsTo)
{
    ScratchFolder dir;
    fs::path real = dir / "sync" / "state.json";
    write_text(real, "{}");
    fs::create_directories(dir / "config");
    fs::create_symlink(real, dir / "config" / "state.json");
    // The parent of the link's target decides, so the folder is sync/backups and not
    // config/backups. It does not exist at this point, and the path is still given.
    EXPECT_EQ(backups_dir(dir / "config" / "state.json"), fs::canonical(dir / "sync") / "backups");
    EXPECT_EQ(backups_dir(dir / "missing" / "state.json"), dir / "missing" / "backups");
}

TEST(BackupFolder, ListsOnlyRealDatesOldestFirst)
{
    ScratchFolder dir;
    // The first three are real dates, given out of order. The others each break one rule: no 29
    // February in 2025, an unpadded month, month 13, a longer ending, a date without dashes, a
    // foreign name and an empty date.
    for (const char* name : {"state-2026-01-02.json", "state-2025-12-31.json", "state-2024-02-29.json",
                             "state-2025-02-29.json", "state-2026-1-05.json", "state-2026-13-01.json",
                             "state-2026-01-03.json.tmp", "state-20260104.json", "notes.txt", "state-.json"})
        write_text(dir / name, "{}");
    // Both names carry valid dates, so only the check of the entry's type can leave them out. The
    // link even points to a real backup.
    fs::create_directory(dir / "state-2026-01-06.json");
    fs::create_symlink(dir / "state-2026-01-02.json", dir / "state-2026-01-07.json");
    FaultyFileOps files;
    EXPECT_EQ(list_backup_dates(dir.path(), files),
              (std::vector<std::string>{"2024-02-29", "2025-12-31", "2026-01-02"}));
    EXPECT_TRUE(list_backup_dates(dir / "missing", files).empty());
    // A folder that exists but cannot be listed gives the same empty answer as a missing one.
    files.list_fault = FaultyFileOps::fail_always(dir.path(), FaultyFileOps::access_denied());
    EXPECT_TRUE(list_backup_dates(dir.path(), files).empty());
}

TEST(BackupFolder, DatesAfterTomorrowAreDropped)
{
    const std::vector<std::string> dates = {"2025-12-30", "2025-12-31", "2026-01-01", "2026-01-02", "2027-05-01"};
    // One day ahead is still accepted: with today at 2025-12-31 the limit is 2026-01-01, so
    // 2026-01-02 is the first date dropped.
    EXPECT_EQ(drop_future_backup_dates(dates, "2025-12-31"),
              (std::vector<std::string>{"2025-12-30", "2025-12-31", "2026-01-01"}));
    EXPECT_EQ(drop_future_backup_dates(dates, "2026-01-01"),
              (std::vector<std::string>{"2025-12-30", "2025-12-31", "2026-01-01", "2026-01-02"}));
    EXPECT_EQ(drop_future_backup_dates(dates, "not a date"), dates);
}

TEST(BackupFolder, LockMarker)
{
    struct Case {
        std::string_view text;
        bool marked;
    };
    // The key counts even with a null value, but only at the top level of an object. The cases
    // with the name as a value, nested, in an array or in cut-off JSON pass the quick text search
    // and are turned down after parsing.
    const Case cases[] = {
        {R"({"ombrixBackup":1,"data":"..."})", true},
        {R"({"ombrixBackup":null})", true},
        {R"({"services":[],"note":"ombrixBackup"})", false},
        {R"({"nested":{"ombrixBackup":1}})", false},
        {R"(["ombrixBackup"])", false},
        {R"({"ombrixBackup":1)", false},
        {R"({"services":[]})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(has_locked_backup_marker(c.text), c.marked) << c.text;
}

TEST(LocalDate, TextsOfDates)
{
    // Local dates depend on the time zone, so it is fixed before the first conversion. Otherwise
    // second 0 would be 31 December 1969 west of Greenwich.
    use_utc();
    EXPECT_EQ(local_date_text(filetime_of_unix(DEC_17_NOON)), "2025-12-17");
    EXPECT_EQ(local_date_text(filetime_of_unix(0)), "1970-01-01");
    EXPECT_EQ(next_date_text("2025-12-31"), "2026-01-01");
    EXPECT_EQ(next_date_text("2024-02-28"), "2024-02-29");
    EXPECT_EQ(next_date_text("2025-02-29"), std::nullopt);
    EXPECT_EQ(day_and_month_text("2025-12-16"), "16 December");
    EXPECT_EQ(day_and_month_text("2026-03-05"), "5 March");
    EXPECT_EQ(day_and_month_text("2026-3-5"), "2026-3-5");
}

TEST(ParseBackup, AcceptsOnlyBackupsWithContent)
{
    constexpr std::uint64_t NOW = 1'765'972'800'000;
    const std::string limits = "That backup is larger than Ombrix supports (2000 services, 500 workspaces)";
    std::string too_many;
    {
        AppState big = state_with_services(0);
        // 501 workspaces are one more than the limit of 500 named in the message.
        for (int i = 0; i < 501; ++i)
            big.workspaces.push_back(test_workspace("ws-" + std::to_string(i)));
        too_many = state_json_compact(big);
    }
    struct Case {
        std::string text;
        std::string refusal; // empty: accepted
    };
    const Case cases[] = {
        {state_json_compact(state_with_services(2)), ""},
        {R"({"workspaces":[{"id":"w","name":"W","color":"#112233"}],"services":[]})", ""},
        {"{", "That isn’t a Ombrix backup"},
        {"[1,2]", "That isn’t a Ombrix backup"},
        {R"({"services":{"a":1}})", "That isn’t a Ombrix backup"},
        {R"({"services":[],"workspaces":[]})", "That backup has no services or workspaces"},
        {R"({"services":[7]})", "That backup has no services or workspaces"},
        {too_many, limits},
    };
    for (const auto& c : cases) {
        auto parsed = parse_backup(c.text, NOW);
        if (c.refusal.empty())
            EXPECT_TRUE(parsed) << c.text.substr(0, 80);
        else
            EXPECT_EQ(parsed ? std::string() : parsed.error(), c.refusal) << c.text.substr(0, 80);
    }
}

} // namespace
} // namespace ombrix
