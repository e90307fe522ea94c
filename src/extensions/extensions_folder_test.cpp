/*
 * Runs the sweep and the single-folder deletion on real temporary folders and compares the names
 * left behind. Each entry's modification time is set relative to a fixed NOW that is also handed
 * to the sweep, so ages are exact to the second and no test waits or depends on the real clock.
 */
#include "extensions/extensions_folder.h"

#include "extensions/package_test_support.h"
#include "platform/clock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>

namespace ombrix::extensions {
namespace {

using namespace testing;

constexpr std::uint64_t TICKS = 10'000'000;
// Wall-clock time of the test's "now" in the clock's units, and the Unix seconds it stands for.
constexpr std::int64_t NOW_UNIX = 1'800'000'000;
constexpr std::uint64_t NOW = platform::FILETIME_UNIX_EPOCH + NOW_UNIX * TICKS;

void make_entry(const std::filesystem::path& p, std::int64_t seconds_before_now, bool folder = true)
{
    if (folder) {
        std::filesystem::create_directories(p / "inner");
        write_bytes(p / "inner" / "file", "x");
    } else {
        write_bytes(p, "x");
    }
    // Set last, because creating "inner" changes the folder's own modification time. A negative
    // age puts the time after NOW.
    struct timespec times[2] = {{NOW_UNIX - seconds_before_now, 0}, {NOW_UNIX - seconds_before_now, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::set<std::string> names(const std::filesystem::path& folder)
{
    // A set, because the order of directory iteration is unspecified.
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

TEST(Sweep, DeletesOnlyOldUnusedFoldersWithExtensionFolderNames)
{
    TempFolder root;
    auto dir = root.path();
    // One character over the limit of 64, so it stays; the name of 64 characters further down is
    // deleted.
    const std::string long_name(65, 'a');
    // The pair 600 and 599 pins the age limit: exactly 600 s is old enough.
    make_entry(dir / "old", 600);
    make_entry(dir / "young", 599);
    make_entry(dir / "old.part", 700);
    make_entry(dir / "in-use", 10'000);
    // Deleted although "in-use" is installed, because a record protects only the exact name.
    make_entry(dir / "in-use.part", 10'000);
    make_entry(dir / "under_score", 10'000);
    // Less its ".part" this is "two.dots", and a dot is not allowed in a folder name.
    make_entry(dir / "two.dots.part", 10'000);
    make_entry(dir / long_name, 10'000);
    make_entry(dir / std::string(64, 'b'), 10'000);
    make_entry(dir / "future", -100);
    // A plain file with a fitting name is swept like a folder.
    make_entry(dir / "plain-file", 10'000, false);
    make_entry(dir / "running.part", 10'000);
    make_entry(dir / "running", 10'000);

    Extension installed;
    installed.folder = "in-use";
    RunningInstall running("running");
    sweep_extensions_dir(dir, {installed}, NOW);
    EXPECT_EQ(names(dir), (std::set<std::string>{"young", "in-use", "under_score", "two.dots.part", long_name,
                                                 "future", "running.part", "running"}));
}

TEST(Sweep, ARunningInstallIsSparedOnlyWhileItRuns)
{
    TempFolder root;
    make_entry(root.path() / "job.part", 10'000);
    {
        // The mark ends with this block, so the same entry, just as old, is deleted by the next
        // sweep.
        RunningInstall running("job");
        sweep_extensions_dir(root.path(), {}, NOW);
        EXPECT_TRUE(std::filesystem::exists(root.path() / "job.part"));
    }
    sweep_extensions_dir(root.path(), {}, NOW);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "job.part"));
    // A folder that does not exist must end the sweep quietly, without an exception.
    sweep_extensions_dir(root.path() / "missing", {}, NOW);
}

TEST(Sweep, DeletingAFolderTakesOnlyPlainNames)
{
    TempFolder root;
    make_entry(root.path() / "ext", 0);
    make_entry(root.path() / "a.b", 0);
    // Joined unchecked, ".." would be the parent of the temporary folder and "" the folder itself.
    delete_extension_folder(root.path(), "..");
    delete_extension_folder(root.path(), "a.b");
    delete_extension_folder(root.path(), "");
    EXPECT_EQ(names(root.path()), (std::set<std::string>{"ext", "a.b"}));
    delete_extension_folder(root.path(), "ext");
    EXPECT_EQ(names(root.path()), (std::set<std::string>{"a.b"}));
}

} // namespace
} // namespace ombrix::extensions
