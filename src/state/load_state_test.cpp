/*
 * Runs the loader on scratch folders, with a file layer that can inject faults and a clock the
 * tests control, and compares the returned state, the notice, the log and what is left on disk. A
 * typical test writes a state file and perhaps some backups, works out the expected aside name,
 * loads, and then checks. The aside name contains the clock's milliseconds, so it must be worked
 * out at the same clock time as the load. Tests that load more than once move the clock on when
 * they need a new name.
 */
#include "state/load_state.h"

#include "base/text.h"
#include "base/time.h"
#include "state/backup_folder.h"
#include "state/daily_backup.h"
#include "state/faulty_file_ops.h"
#include "state/fresh_state.h"
#include "state/state_files_test_support.h"
#include "state/test_notes.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace ombrix {
namespace {

using namespace state_files_testing;
using namespace std::chrono_literals;
using testing_notes::notes_of;

// Unsigned 64-bit, so that products such as 32 * GIB do not overflow an int.
constexpr std::uint64_t GIB = 1ULL << 30;

TEST(FreshState, TunedToTheMemory)
{
    struct Case {
        std::optional<std::uint64_t> memory;
        std::uint32_t background;
        std::uint32_t hibernate;
        bool acceleration;
        std::uint32_t check_asleep;
    };
    // The rows sit on both sides of each step. At 6, 8, 12 and 20 GiB the limit belongs to the
    // lower tier: exactly 6 GiB gives 2 background services, one byte more gives 3. At 15 GiB it
    // is the other way round: the asleep check drops from 30 to 10 minutes at exactly 15 GiB.
    // Unknown memory gets the values of the tier just above 12 GiB.
    const Case cases[] = {
        {4 * GIB, 2, 15, false, 30},
        {6 * GIB, 2, 15, false, 30},
        {6 * GIB + 1, 3, 20, true, 30},
        {8 * GIB, 3, 20, true, 30},
        {8 * GIB + 1, 3, 30, true, 30},
        {12 * GIB, 3, 30, true, 30},
        {12 * GIB + 1, 5, 30, true, 30},
        {15 * GIB - 1, 5, 30, true, 30},
        {15 * GIB, 5, 30, true, 10},
        {20 * GIB, 5, 30, true, 10},
        {20 * GIB + 1, 10, 30, true, 10},
        {32 * GIB, 10, 30, true, 10},
        {std::nullopt, 5, 30, true, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory ? std::to_string(*c.memory) : "unknown");
        AppState state = fresh_state(c.memory);
        EXPECT_EQ(state.settings.max_background, c.background);
        EXPECT_EQ(state.settings.hibernate_after_minutes, c.hibernate);
        EXPECT_EQ(state.settings.hardware_acceleration, c.acceleration);
        EXPECT_EQ(state.settings.check_asleep_minutes, c.check_asleep);
        // The four tuned settings are put back to their defaults, so the comparison fails if
        // tuning touched anything else. The asleep check defaults to 0, a value no row expects
        // from tuning.
        AppState rest = state;
        rest.settings.max_background = 5;
        rest.settings.hibernate_after_minutes = 30;
        rest.settings.hardware_acceleration = true;
        rest.settings.check_asleep_minutes = 0;
        AppState defaults;
        defaults.settings = settings_default();
        EXPECT_EQ(rest, defaults)
            << "nothing else differs from the defaults";
    }
}

TEST(DisplayPath, LongPathPrefixesAreHidden)
{
    // The first two inputs cover both prefixes; the UNC one must keep two leading backslashes. The
    // last has no prefix and must come back unchanged.
    EXPECT_EQ(display_path(R"(\\?\C:\Users\me\state.json)"), R"(C:\Users\me\state.json)");
    EXPECT_EQ(display_path(R"(\\?\UNC\server\share\state.json)"), R"(\\server\share\state.json)");
    EXPECT_EQ(display_path("/home/me/.config/state.json"), "/home/me/.config/state.json");
}

// Shared setup: a scratch folder, fault-injecting files, a controlled clock and the log of the
// latest load. `dir` has to be declared before `path`, which is built from it.
struct LoadStateTest : ::testing::Test {
    ScratchFolder dir;
    fs::path path = dir / "state.json";
    FaultyFileOps files;
    SteppingClock clock;
    // Read through `this` at load time, so a test can change it before calling load(). At 32 GiB
    // the tuned settings differ from the plain defaults, which lets a test tell the two apart.
    std::optional<std::uint64_t> memory = 32 * GIB;
    std::vector<std::string> log;

    // "Today" and "tomorrow" are local dates, so a fixed zone keeps the backup tests independent
    // of the machine's own.
    LoadStateTest() { use_utc(); }

    LoadedState load(const fs::path& state_path)
    {
        LoadOptions options{&files, &clock, [this] { return memory; }};
        LoadedState loaded;
        // Replaced at each load, so checks on `log` see only the notes of the latest one.
        log = notes_of([&] { loaded = load_state_file(state_path, options); });
        return loaded;
    }
    LoadedState load() { return load(path); }

    // Mirrors the loader's naming: the first name has no number, the second ends in "-2". Valid
    // only as long as the clock stands where it does during the load.
    std::string aside_name(int n = 1) const
    {
        std::uint64_t ms = now_ms(clock);
        return n == 1 ? fmt::format("state.broken-{}.json", ms) : fmt::format("state.broken-{}-{}.json", ms, n);
    }

    // `folder` is the one holding the state file; the backups lie in "backups" beneath it.
    fs::path backup_path(std::string_view date, const fs::path& folder) const
    {
        return daily_backup_path(folder / "backups", date);
    }
    void write_backup(std::string_view date, int services, const fs::path& folder)
    {
        write_text(backup_path(date, folder), daily_backup_text(state_with_services(services)));
    }
    void write_backup(std::string_view date, int services) { write_backup(date, services, dir.path()); }

    // The sentence expected once the backups folder lists at least one date, with the leading
    // space that joins it to the notice.
    std::string hint() const
    {
        return " Daily backups are in " + (dir / "backups").string() +
               "; Settings → Privacy and security → Restore brings one back.";
    }
};

TEST_F(LoadStateTest, MissingFileIsAFirstStart)
{
    // With 4 GiB the tuned state differs from the defaults, with a background limit of 2 instead
    // of 5, so the comparison below proves that tuning took place.
    memory = 4 * GIB;
    LoadedState loaded = load();
    EXPECT_EQ(loaded.state, fresh_state(4 * GIB));
    EXPECT_EQ(loaded.notice, std::nullopt);
    EXPECT_TRUE(loaded.saving);
    EXPECT_FALSE(loaded.restored);
    EXPECT_FALSE(loaded.unreadable);
    // One read means that a missing file is not retried. The empty folder below shows that loading
    // itself writes nothing.
    EXPECT_EQ(files.reads, 1);
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST_F(LoadStateTest, ReadRetries)
{
    struct Case {
        const char* name;
        IoError error;
        std::chrono::milliseconds held; // the read fails while the clock is below this
        bool metadata_readable;
        int reads;
        std::chrono::milliseconds waited;
        bool read_in_the_end;
    };
    // Reads happen at 0, 100, 300, 600, 1100, 1800, 2800, 3900 and 5000 ms. A file held for 700 ms
    // is therefore read on the 5th try at 1100 ms, and one held for 10 s fails all nine. Errors
    // that do not point to another program stop after the 4th read at 600 ms, which is still late
    // enough for one that clears at 500 ms.
    const Case cases[] = {
        {"sharing violation for 700 ms", FaultyFileOps::sharing_violation(), 700ms, true, 5, 1100ms, true},
        {"sharing violation for 10 s", FaultyFileOps::sharing_violation(), 10s, true, 9, 5000ms, false},
        {"lock violation for 10 s", FaultyFileOps::lock_violation(), 10s, true, 9, 5000ms, false},
        {"busy for 10 s", FaultyFileOps::busy(), 10s, true, 9, 5000ms, false},
        {"denied, metadata readable", FaultyFileOps::access_denied(), 10s, true, 9, 5000ms, false},
        {"denied, metadata unreadable", FaultyFileOps::access_denied(), 10s, false, 4, 600ms, false},
        {"another error", FaultyFileOps::disk_full(), 10s, true, 4, 600ms, false},
        {"another error for 500 ms", FaultyFileOps::disk_full(), 500ms, true, 4, 600ms, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Folder, files and clock are new for each row, so the read count and the elapsed time
        // start from zero.
        ScratchFolder folder;
        FaultyFileOps faulty;
        SteppingClock steps;
        fs::path state_path = folder / "state.json";
        write_text(state_path, state_json_compact(state_with_services(1)));
        const auto start = steps.monotonic();
        // The fault depends on the time and not on the number of reads, so the row passes only if
        // the loader really waits between tries.
        faulty.read_fault = [&](const fs::path&) -> std::optional<IoError> {
            if (steps.monotonic() - start < c.held)
                return c.error;
            return std::nullopt;
        };
        // For a denied read the metadata decides: if it can be read, the file is there and the
        // long retries go on; if not, the loader stops after the first three.
        if (!c.metadata_readable)
            faulty.metadata_fault = FaultyFileOps::fail_always(state_path, FaultyFileOps::access_denied());

        LoadedState loaded;
        notes_of([&] { loaded = load_state_file(state_path, {&faulty, &steps, [] { return std::nullopt; }}); });
        EXPECT_EQ(faulty.reads, c.reads);
        EXPECT_EQ(steps.elapsed(), c.waited);
        // Retries that run out must switch saving off and mark the state unreadable; a late
        // success must look like an ordinary load with its one service.
        EXPECT_EQ(loaded.unreadable, !c.read_in_the_end);
        EXPECT_EQ(loaded.saving, c.read_in_the_end);
        EXPECT_EQ(loaded.state.services.size(), c.read_in_the_end ? 1u : 0u);
    }
}

TEST_F(LoadStateTest, UnreadableFileIsLeftAloneAndNothingIsSaved)
{
    // The text itself is valid, so only the injected fault stands in the way. It must still be
    // there unchanged at the end.
    write_text(path, "{}");
    files.read_fault = FaultyFileOps::fail_always(path, FaultyFileOps::sharing_violation());
    const std::string error = FaultyFileOps::sharing_violation().display();
    const std::string sentence = "Ombrix couldn’t open its saved services and settings, so it started empty and "
                                 "saves nothing this session. The file was left as it is: " +
                                 path.string() + " (" + error + ").";

    LoadedState loaded = load();
    EXPECT_EQ(loaded.notice, sentence);
    EXPECT_FALSE(loaded.saving);
    EXPECT_TRUE(loaded.unreadable);
    EXPECT_FALSE(loaded.restored);
    // The fixture's 32 GiB would tune the background limit to 10, so equality with the defaults
    // shows that tuning was skipped.
    AppState defaults;
    defaults.settings = settings_default();
    EXPECT_EQ(loaded.state, defaults) << "no memory tuning";
    EXPECT_EQ(log, std::vector<std::string>{"could not read state (" + error + "); not saving this session"});
    EXPECT_EQ(read_text(path), "{}");

    // With a backup present the notice gains the hint, but the wording stays that of an empty
    // start: a file that merely cannot be opened is not replaced by a backup.
    write_backup("2025-12-16", 1);
    EXPECT_EQ(load().notice, sentence + hint());
}

TEST_F(LoadStateTest, DamagedFileRestoresTheNewestUsableBackup)
{
    write_text(path, "{");
    write_backup("2025-12-10", 3);
    write_backup("2025-12-16", 2);
    write_text(backup_path("2025-12-15", dir.path()), std::string(9 * 1024 * 1024, ' '));
    write_backup("2025-12-18", 4); // tomorrow: still taken
    write_backup("2025-12-19", 5); // later than tomorrow: a clock that went back
    // Trailing spaces keep the JSON valid while bringing the file to exactly 8,388,608 bytes,
    // which shows that the limit itself is still accepted.
    std::string exactly_8_mib = daily_backup_text(state_with_services(6));
    exactly_8_mib.append(MAX_RESTORED_BACKUP_BYTES - exactly_8_mib.size(), ' ');
    write_text(backup_path("2025-12-17", dir.path()), exactly_8_mib);

    struct Step {
        const char* remove_date; // removed before this load
        std::size_t services;
        const char* restored_date;
        const char* day;
    };
    // Each step removes the backup restored by the one before, so the next older is taken: 4
    // services from the 18th, 6 from the 17th, 2 from the 16th. The five services dated the 19th
    // must not turn up, although that date is the newest.
    const Step steps[] = {
        {nullptr, 4, "2025-12-18", "18 December"},
        {"2025-12-18", 6, "2025-12-17", "17 December"},
        {"2025-12-17", 2, "2025-12-16", "16 December"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.restored_date);
        if (step.remove_date)
            fs::remove(backup_path(step.remove_date, dir.path()));
        // The previous load moved the damaged file away, so it is written again. The clock moves
        // on by a millisecond to give this load an aside name of its own.
        write_text(path, "{");
        clock.advance(1ms);
        const std::string aside = aside_name();
        LoadedState loaded = load();
        EXPECT_EQ(loaded.state.services.size(), step.services);
        EXPECT_TRUE(loaded.restored);
        EXPECT_TRUE(loaded.saving);
        EXPECT_FALSE(loaded.unreadable);
        EXPECT_EQ(loaded.notice,
                  fmt::format("Ombrix’s saved services and settings were damaged, so it restored the backup from {}. "
                              "Changes since then are lost. If you used a custom download folder, set it again in "
                              "Settings. The damaged file is kept as {}.",
                              step.day, aside));
        EXPECT_EQ(log, (std::vector<std::string>{
                           "state unreadable (EOF while parsing an object at line 1 column 1); moved to " + aside,
                           fmt::format("restored the backup of {}", step.restored_date)}));
        // The restored state exists only in memory at this point; loading does not write a new
        // state.json.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(read_text(dir / aside), "{");
    }
}

TEST_F(LoadStateTest, RestoredBackupKeepsTheAppLock)
{
    AppState locked = state_with_services(1);
    locked.settings.lock = "verifier";
    // Set so that its absence after the restore means something: the notice tells the user to
    // choose the folder again.
    locked.settings.download_dir = "/home/me/Downloads";
    write_text(backup_path("2025-12-16", dir.path()), daily_backup_text(locked));
    // Cut off in the middle of the settings, so the text cannot be parsed and the backup has to be
    // used.
    write_text(path, "{\"settings\":");
    LoadedState loaded = load();
    ASSERT_TRUE(loaded.restored);
    EXPECT_EQ(loaded.state.settings.lock, "verifier") << "a damaged file must never open a locked app";
    ASSERT_TRUE(loaded.notice);
    EXPECT_EQ(loaded.notice->find("app lock"), std::string::npos) << "the lock came back with the backup";
    EXPECT_EQ(loaded.state.settings.download_dir, std::nullopt) << "the notice's download-folder half is true";
}

TEST_F(LoadStateTest, DamagedFileWithoutUsableBackupStartsFreshAndSaves)
{
    memory = 4 * GIB;
    // There is no backups folder yet, so the first notice must end without the hint.
    write_text(path, "not json");
    const std::string aside = aside_name();
    const std::string sentence = "Ombrix’s saved services and settings were damaged, so it started empty; this "
                                 "session is saved as usual. The damaged file is kept as " +
                                 (dir / aside).string() + ".";

    LoadedState loaded = load();
    EXPECT_EQ(loaded.notice, sentence);
    EXPECT_EQ(loaded.state, fresh_state(4 * GIB));
    EXPECT_TRUE(loaded.saving);
    EXPECT_FALSE(loaded.restored);
    EXPECT_EQ(read_text(dir / aside), "not json");

    // Backups that cannot be used are still worth pointing at.
    write_text(path, "not json");
    // Three backups, each unusable for its own reason: one is JSON but not accepted as a backup,
    // one is not JSON, and one is dated three days ahead. Their dates are still listed, so the
    // hint appears although nothing is restored.
    write_text(backup_path("2025-12-16", dir.path()), R"({"services":[],"workspaces":[]})");
    write_text(backup_path("2025-12-15", dir.path()), "damaged too");
    write_backup("2025-12-20", 2);
    // Without this step the second damaged file would get the same time in its name and end in
    // "-2".
    clock.advance(5ms);
    const std::string second = aside_name();
    EXPECT_EQ(load().notice, "Ombrix’s saved services and settings were damaged, so it started empty; this session "
                             "is saved as usual. The damaged file is kept as " +
                                 (dir / second).string() + "." + hint());
}

TEST_F(LoadStateTest, AsideNamesNeverReplaceAFile)
{
    write_text(path, "{");
    // The first name is taken by a file and the second by a link to nothing. Following that link
    // would make the name look free, so the loader has to look at the entry itself and settle on
    // "-3".
    write_text(dir / aside_name(), "an earlier damaged file");
    fs::create_symlink(dir / "nowhere", dir / aside_name(2));
    load();
    EXPECT_EQ(read_text(dir / aside_name()), "an earlier damaged file");
    EXPECT_TRUE(fs::is_symlink(dir / aside_name(2)));
    EXPECT_EQ(read_text(dir / aside_name(3)), "{");
}

TEST_F(LoadStateTest, DamagedFileThatCannotBeMovedIsNotSaved)
{
    write_text(path, "{");
    // A usable backup is there on purpose: when the damaged file cannot be moved, it must be
    // mentioned in the notice but not restored.
    write_backup("2025-12-16", 1);
    files.rename_fault = [](const fs::path&) { return std::optional(FaultyFileOps::access_denied()); };
    LoadedState loaded = load();
    EXPECT_FALSE(loaded.saving);
    EXPECT_FALSE(loaded.restored);
    // The bytes were read and only the move failed, so this is not the unreadable case, although
    // saving is off in both.
    EXPECT_FALSE(loaded.unreadable);
    EXPECT_TRUE(loaded.state.services.empty());
    EXPECT_EQ(loaded.notice, "Ombrix’s saved services and settings were damaged, so it started empty and saves "
                             "nothing this session. The file was left as it is: " +
                                 path.string() + " (EOF while parsing an object at line 1 column 1)." + hint());
    EXPECT_EQ(log, std::vector<std::string>{
                       "state unreadable (EOF while parsing an object at line 1 column 1); not saving this session"});
    EXPECT_EQ(read_text(path), "{");
}

TEST_F(LoadStateTest, LinkedDamagedFileIsMovedBesideItsTarget)
{
    fs::path sync = dir / "sync";
    fs::path real = sync / "state.json";
    write_text(real, "{");
    fs::create_symlink(real, path);
    // Both folders get a backup of the same date, with 1 and 3 services, so the number loaded
    // tells which folder was searched.
    write_backup("2025-12-16", 1, sync);
    write_backup("2025-12-16", 3, dir.path());
    const std::string aside = aside_name();

    LoadedState loaded = load();
    EXPECT_EQ(loaded.state.services.size(), 1u) << "the backups beside the target";
    EXPECT_EQ(read_text(sync / aside), "{");
    // The target was moved and the link left in place, so the link now points to nothing.
    EXPECT_FALSE(fs::exists(real));
    EXPECT_TRUE(fs::is_symlink(path));
}

TEST_F(LoadStateTest, PartlyReadableFileIsCopiedAside)
{
    const std::string clean = state_json_compact(state_with_services(2));
    // Puts a number in front of the second service; the two real services around it stay readable.
    const std::string one_bad_service = replace_first(clean, R"({"id":"svc-1")", R"(7,{"id":"svc-1")");
    // Two bad workspaces and one null service. A null entry inside a list counts as left out,
    // whereas null in place of the whole list would just mean no entries.
    std::string bad_workspaces = replace_first(clean, R"("workspaces":[])", R"("workspaces":[1,"x"])");
    bad_workspaces = replace_first(bad_workspaces, R"({"id":"svc-1")", R"(null,{"id":"svc-1")");
    const std::string setting_out_of_range = replace_first(clean, R"("lockAfterMinutes":0)", R"("lockAfterMinutes":90)");
    // Guards against a replacement that matched nothing, which would leave the case testing an
    // undamaged file.
    ASSERT_NE(one_bad_service, clean);
    ASSERT_NE(setting_out_of_range, clean);

    struct Case {
        const char* name;
        std::string text;
        std::string counts; // empty: no notice
    };
    // `counts` is the middle of the expected notice, in the order settings, services, workspaces.
    // The setting out of range expects no notice, because nothing was left out, yet its original
    // must still be copied.
    const Case cases[] = {
        {"a service that is a number", one_bad_service, " Services left out: 1."},
        {"services and workspaces", bad_workspaces, " Services left out: 1. Workspaces left out: 2."},
        {"a setting out of range", setting_out_of_range, ""},
        // The whole settings value is lost: every setting, the app lock included, is back at its default.
        {"settings that are a number", R"({"settings":7})", " All settings are back to their defaults."},
        {"settings that are a list", R"({"settings":[{"theme":"dark"}]})", " All settings are back to their defaults."},
        {"settings that are text", R"({"settings":"dark"})", " All settings are back to their defaults."},
        {"settings and a service", R"({"services":[3],"settings":false})",
         " All settings are back to their defaults. Services left out: 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The copies of earlier rows stay in the folder, so each row needs a new time to get an
        // unnumbered aside name.
        clock.advance(1ms);
        write_text(path, c.text);
        const std::string aside = aside_name();
        LoadedState loaded = load();
        EXPECT_TRUE(loaded.saving);
        EXPECT_FALSE(loaded.restored);
        // Unlike a damaged file, this one is copied and not moved: the same bytes must be found
        // under both names.
        EXPECT_EQ(read_text(dir / aside), c.text);
        EXPECT_EQ(read_text(path), c.text) << "the file itself waits for the first save";
        // Searched for rather than compared with the whole log, since the reading code may add
        // notes of its own.
        EXPECT_NE(std::find(log.begin(), log.end(), "kept the original state as " + aside), log.end());
        if (c.counts.empty())
            EXPECT_EQ(loaded.notice, std::nullopt);
        else
            EXPECT_EQ(loaded.notice, "Ombrix couldn’t read part of its saved file." + c.counts +
                                         " The original file is kept as " + (dir / aside).string() + ".");
    }
}

TEST_F(LoadStateTest, CopyThatCannotBeMadeLeavesTheCountsAlone)
{
    const std::string text =
        replace_first(state_json_compact(state_with_services(1)), R"({"id":"svc-0")", R"(true,{"id":"svc-0")");
    write_text(path, text);
    // Makes creating the copy fail. The notice must still count the lost service but leave out the
    // sentence about a kept file, and the reason goes to the log.
    files.create_fault = [](const fs::path&) { return std::optional(FaultyFileOps::disk_full()); };
    LoadedState loaded = load();
    EXPECT_EQ(loaded.notice, "Ombrix couldn’t read part of its saved file. Services left out: 1.");
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "could not keep the original state: " + FaultyFileOps::disk_full().display()),
              log.end());
    // The failed copy must leave nothing behind beside the state file.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

TEST_F(LoadStateTest, CleanFileIsUsedAsItIs)
{
    AppState state = state_with_services(3);
    write_text(path, state_json_compact(state));
    LoadedState loaded = load();
    EXPECT_EQ(loaded.state.services, state.services);
    EXPECT_EQ(loaded.notice, std::nullopt);
    EXPECT_TRUE(loaded.saving);
    // An empty log and a folder with just state.json show that no repair was marked and no copy
    // was made.
    EXPECT_EQ(log, std::vector<std::string>{});
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

TEST_F(LoadStateTest, NewerFormatIsUsedAndCopiedOnce)
{
    // Raises the format to 2 and adds a key this format does not know. The key must survive in
    // `extra`, so that it is not lost in reading.
    const std::string text = replace_first(state_json_compact(state_with_services(1)), R"("schema":1)",
                                           R"("schema":2,"laterKey":true)");
    write_text(path, text);
    LoadedState first = load();
    EXPECT_EQ(first.state.schema, 2u);
    EXPECT_EQ(first.state.extra.count("laterKey"), 1u);
    EXPECT_TRUE(first.saving);
    EXPECT_EQ(first.notice, std::nullopt);
    EXPECT_EQ(log, std::vector<std::string>{
                       "state is from a newer Ombrix (format 2); kept a copy as state.json.newer-2.bak"});
    // The copy holds the text exactly as it was read, not the state written out again.
    EXPECT_EQ(read_text(dir / "state.json.newer-2.bak"), text);

    // The second load finds the copy under the same name, and only the log wording changes.
    load();
    EXPECT_EQ(log, std::vector<std::string>{"state is from a newer Ombrix (format 2); its copy is kept already"});

    // The copy is removed so that the third load has to create it again, which the injected fault
    // then prevents.
    fs::remove(dir / "state.json.newer-2.bak");
    files.create_fault = [](const fs::path&) { return std::optional(FaultyFileOps::disk_full()); };
    load();
    EXPECT_EQ(log, std::vector<std::string>{"state is from a newer Ombrix (format 2); could not keep a copy: " +
                                            FaultyFileOps::disk_full().display()});
}

} // namespace
} // namespace ombrix
