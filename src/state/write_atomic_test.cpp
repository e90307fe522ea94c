/*
 * Runs the atomic write on real scratch folders, with a file layer that can be told to fail at a
 * chosen step and a clock that records waits, so that retries can be measured. Each failure test
 * looks at what remains on disk as well as at the returned error: the old content, and no
 * temporary that the write made. Further tests cover links, file modes, the order of rename and
 * folder sync, and the text of system errors.
 */
#include "state/write_atomic.h"

#include "state/faulty_file_ops.h"
#include "state/state_files_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ombrix {
namespace {

using namespace state_files_testing;
using namespace std::chrono_literals;

TEST(WriteAtomic, TemporaryNameReplacesTheExtension)
{
    struct Case {
        const char* target;
        const char* temp;
    };
    // Only the last extension is replaced, so "archive.tar.gz" keeps ".tar". A leading dot does
    // not start an extension, so ".hidden" keeps its whole name, and a bare name stays relative.
    const Case cases[] = {
        {"/c/state.json", "/c/state.json.tmp"},
        {"/c/backups/state-2026-01-01.json", "/c/backups/state-2026-01-01.json.tmp"},
        {"/d/update.bin", "/d/update.json.tmp"},
        {"/d/notify-icons/mail.png", "/d/notify-icons/mail.json.tmp"},
        {"/d/archive.tar.gz", "/d/archive.tar.json.tmp"},
        {"/d/noextension", "/d/noextension.json.tmp"},
        {"/d/.hidden", "/d/.hidden.json.tmp"},
        {"state.json", "state.json.tmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(temp_path_for(c.target), fs::path(c.temp)) << c.target;
}

// `target` is initialised from `dir`, so it must stay declared after it.
struct WriteAtomicTest : ::testing::Test {
    ScratchFolder dir;
    FaultyFileOps files;
    SteppingClock clock;
    fs::path target = dir / "state.json";

    IoResult<void> write(std::string_view bytes, bool flush = true)
    {
        return write_atomic(target, bytes, flush, files, clock);
    }
};

TEST_F(WriteAtomicTest, ReplacesTheContentAndLeavesNoTemporary)
{
    write_text(target, "old");
    // The stale temporary must not block the write, and its text must not end up in the target.
    write_text(temp_path_for(target), "left over by a crash");
    ASSERT_TRUE(write("{\"new\":1}"));
    EXPECT_EQ(read_text(target), "{\"new\":1}");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
    EXPECT_EQ(files.flushes, 1);
    EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(WriteAtomicTest, CreatesMissingFoldersAndWritesEmptyFiles)
{
    fs::path deep = dir / "config" / "backups" / "state-2026-01-01.json";
    // With an empty text the file must still be created, along with both missing folders above it.
    ASSERT_TRUE(write_atomic(deep, "", false, files, clock));
    EXPECT_TRUE(fs::is_regular_file(deep));
    EXPECT_EQ(fs::file_size(deep), 0u);
    EXPECT_EQ(files.flushes, 0) << "no flush unless asked";
}

TEST_F(WriteAtomicTest, RenameRetriedUntilTheTargetIsFree)
{
    write_text(target, "old");
    // The first two renames fail and the third succeeds, which makes two waits of 150 ms, 300 ms
    // in all.
    files.rename_fault = FaultyFileOps::fail_times(target, 2, FaultyFileOps::sharing_violation());
    ASSERT_TRUE(write("new"));
    EXPECT_EQ(files.renames, 3);
    EXPECT_EQ(clock.elapsed(), 300ms);
    EXPECT_EQ(read_text(target), "new");
    EXPECT_FALSE(fs::exists(temp_path_for(target)));
}

TEST_F(WriteAtomicTest, FailuresKeepTheTargetAndRemoveTheTemporary)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. Both paths are
        // passed because write and flush faults are tied to the temporary, but rename faults to
        // the target.
        void (*inject)(FaultyFileOps&, const fs::path& temp, const fs::path& target);
        bool flush;
        int code;
        int renames;
        std::chrono::milliseconds waited;
    };
    // A refused rename is tried 1 + 3 times with a wait before each retry: 3 × 150 = 450 ms. When
    // the write or flush fails, no rename is attempted and nothing is waited for.
    const Case cases[] = {
        {"rename refused four times",
         [](FaultyFileOps& f, const fs::path&, const fs::path& target) {
             f.rename_fault = FaultyFileOps::fail_always(target, FaultyFileOps::sharing_violation());
         },
         true, 32, 4, 450ms},
        {"flush fails",
         [](FaultyFileOps& f, const fs::path& temp, const fs::path&) {
             f.flush_fault = FaultyFileOps::fail_always(temp, FaultyFileOps::disk_full());
         },
         true, 112, 0, 0ms},
        {"write fails",
         [](FaultyFileOps& f, const fs::path& temp, const fs::path&) {
             f.write_fault = FaultyFileOps::fail_always(temp, FaultyFileOps::disk_full());
         },
         false, 112, 0, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, file layer and clock, so the counts start from zero.
        ScratchFolder folder;
        FaultyFileOps faulty;
        SteppingClock steps;
        fs::path path = folder / "state.json";
        write_text(path, "old");
        c.inject(faulty, temp_path_for(path), path);

        auto result = write_atomic(path, "new", c.flush, faulty, steps);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, c.code);
        EXPECT_EQ(read_text(path), "old");
        // The listing would also show a temporary, so this one check proves that it is gone.
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"state.json"});
        EXPECT_EQ(faulty.renames, c.renames);
        EXPECT_EQ(steps.elapsed(), c.waited);
    }
}

TEST_F(WriteAtomicTest, FlushFailureWithoutFlushFlagIsNeverReached)
{
    // The fault would fail any flush of the temporary, so success shows that none was made.
    files.flush_fault = FaultyFileOps::fail_always(temp_path_for(target), FaultyFileOps::disk_full());
    EXPECT_TRUE(write("icons", false));
    EXPECT_EQ(read_text(target), "icons");
}

TEST_F(WriteAtomicTest, TemporaryThatCannotBeDeletedFailsTheCreation)
{
    write_text(target, "old");
    // A folder in the temporary's place survives the removal at the start, and the exclusive
    // creation then fails on it.
    fs::create_directory(temp_path_for(target));
    auto result = write("new");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, IoErrorKind::already_exists);
    EXPECT_EQ(read_text(target), "old");
    EXPECT_TRUE(fs::is_directory(temp_path_for(target))) << "not made here, so not removed";
}

TEST_F(WriteAtomicTest, ParentThatIsAFileFailsBeforeAnythingIsTouched)
{
    write_text(dir / "backups", "a file, not a folder");
    auto result = write_atomic(dir / "backups" / "state-2026-01-01.json", "x", true, files, clock);
    ASSERT_FALSE(result);
    // No removal was tried, so the write stopped at making the folders, before it came to the
    // temporary.
    EXPECT_EQ(files.removes, 0);
    EXPECT_EQ(read_text(dir / "backups"), "a file, not a folder");
}

TEST_F(WriteAtomicTest, LockedWriteFollowsALinkedStateFile)
{
    fs::path real = dir / "elsewhere" / "state.json";
    write_text(real, "old");
    // The state file is a link into another folder. The write has to change the file behind it and
    // leave the link standing.
    fs::create_symlink(real, target);
    ASSERT_TRUE(write_file_locked(target, "new", files, clock));
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(read_text(real), "new");
    EXPECT_EQ(files.flushes, 1);
}

mode_t mode_of(const fs::path& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Drops the file type bits and keeps the permissions with the setuid, setgid and sticky bits.
    return st.st_mode & 07777;
}

TEST(PrivateStateFiles, FilesAndTheFoldersMadeForThemAreTheUsersAlone)
{
    // The modes must not depend on the umask. Mask 0 takes nothing away, so too wide a mode would
    // show; 0277 would cut a requested 0700 to 0500 and 0600 to 0400, so the owner's write
    // permission has to be set in spite of it.
    for (mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        ScratchFolder dir;
        FaultyFileOps files;
        SteppingClock clock;
        const fs::path backup = dir / "config" / "backups" / "state-2026-01-01.json";
        const fs::path state = dir / "config" / "state.json";
        const fs::path broken = dir / "config" / "state.broken-1.json";
        const mode_t outer = mode_of(dir.path());
        // The umask belongs to the whole process. It is put back before the first ASSERT, which
        // could otherwise leave the test with the changed mask in force.
        mode_t old_mask = ::umask(mask);
        auto backup_written = write_atomic(backup, "{}", true, files, clock);
        // The old file is then opened to all readers with 0644, so a 0600 afterwards can only come
        // from the file that replaced it.
        write_text(state, "from an older version");
        ::chmod(state.c_str(), 0644);
        auto state_written = write_atomic(state, "{}", true, files, clock);
        auto broken_kept = write_new_file(files, broken, "{");
        ::umask(old_mask);
        ASSERT_TRUE(backup_written);
        ASSERT_TRUE(state_written);
        ASSERT_TRUE(broken_kept);
        EXPECT_EQ(mode_of(dir / "config"), 0700u);
        EXPECT_EQ(mode_of(dir / "config" / "backups"), 0700u);
        EXPECT_EQ(mode_of(backup), 0600u);
        EXPECT_EQ(mode_of(state), 0600u) << "the replaced file takes the new one's mode";
        EXPECT_EQ(mode_of(broken), 0600u);
        EXPECT_EQ(mode_of(dir.path()), outer) << "a folder that existed is not the write's to change";
    }
}

TEST_F(WriteAtomicTest, FlushedWriteSyncsTheFolderAfterTheRename)
{
    ASSERT_TRUE(write("flushed", true));
    ASSERT_TRUE(write("cache", false));
    // Three steps for two writes: the flushed one renames and then syncs, the other only renames.
    // A sync before the rename would not cover the new name.
    EXPECT_EQ(files.steps(), (std::vector<std::string>{"rename " + target.string(), "sync " + dir.path().string(),
                                                      "rename " + target.string()}))
        << "a cache written without a flush needs no folder sync";

    // A failed sync is a failed write, although the new content is in place.
    files.sync_folder_fault = FaultyFileOps::fail_always(dir.path(), FaultyFileOps::disk_full());
    auto result = write("unsynced", true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, FaultyFileOps::disk_full().code);
    EXPECT_EQ(read_text(target), "unsynced");
}

TEST(IoErrorText, SystemMessageWithItsCode)
{
    // Each text is the system's message followed by its number, here 5 for the injected error and
    // 2 for ENOENT.
    EXPECT_EQ(FaultyFileOps::access_denied().display(), "Access is denied. (os error 5)");
    IoError missing = io_error_from_errno(ENOENT);
    EXPECT_EQ(missing.kind, IoErrorKind::not_found);
    EXPECT_EQ(missing.display(), "No such file or directory (os error 2)");
    EXPECT_EQ(io_error_kind_name(io_error_from_errno(EACCES)), "PermissionDenied");
    EXPECT_EQ(io_error_kind_name(FaultyFileOps::sharing_violation()), "ResourceBusy");
}

} // namespace
} // namespace ombrix
