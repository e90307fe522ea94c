/*
 * Builds real folder trees under a fresh folder in /tmp and checks which page channel folder is
 * picked and which owners and modes are refused. The fixture makes and deletes the root of the
 * tree, and its folder() helper sets the exact modes on which the outcomes rest. Since the check
 * climbs to the file system's root, it also passes through /tmp, which is accepted only because it
 * is sticky. The test with a second owner runs only as root.
 */
#include "platform/gtk/program_files.h"

#include "platform/gtk/page_channel_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

class ProgramFilesTest : public ::testing::Test {
protected:
    ProgramFilesTest()
    {
        char pattern[] = "/tmp/ombrix-program-files-XXXXXX";
        m_root = ::mkdtemp(pattern);
    }
    ~ProgramFilesTest() override { fs::remove_all(m_root); }

    // Sets the mode with chmod because the umask would cut one given at creation: under umask 022
    // a wished 0777 would come out as 0755. Parents made on the way keep the default mode, and a
    // call for a folder that exists only changes its mode.
    fs::path folder(const fs::path& relative, mode_t mode)
    {
        auto path = m_root / relative;
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
        return path;
    }

    fs::path m_root;
};

TEST_F(ProgramFilesTest, InstalledLayoutIsUnderLibBesideBin)
{
    // A path relative to bin/ that climbs to the prefix once and ends in the program's own folder of lib/.
    fs::path relative(installed_page_channel_path());
    // An absolute path would replace the program's folder when the two are joined with `/`, and
    // the result would no longer follow the program.
    ASSERT_FALSE(relative.is_absolute());
    auto parts = std::vector<fs::path>(relative.begin(), relative.end());
    // Needed before parts[1] is read; three parts also keep "lib" and "ombrix" from being the same
    // one.
    ASSERT_GE(parts.size(), 3u);
    EXPECT_EQ(parts.front(), "..");
    EXPECT_EQ(parts[1], "lib");
    EXPECT_EQ(parts.back(), "ombrix");
}

TEST_F(ProgramFilesTest, PageChannelFolderFollowsTheLayoutThatIsThere)
{
    struct Case {
        const char* name;
        bool build_folder;
        bool installed_folder;
        const char* expected; // "beside", "installed" or "none"
    };
    const Case cases[] = {
        {"build tree", true, false, "beside"},
        {"installed", false, true, "installed"},
        {"both: the build tree's own wins", true, true, "beside"},
        {"neither", false, false, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a tree under its own name, so it cannot find a folder left by an earlier
        // case.
        auto program = folder(fs::path(c.name) / "bin", 0755) / "ombrix";
        std::ofstream(program) << "a program";
        auto beside = program.parent_path() / PAGE_CHANNEL_FOLDER;
        auto installed = (program.parent_path() / installed_page_channel_path()).lexically_normal();
        if (c.build_folder)
            fs::create_directories(beside);
        if (c.installed_folder)
            fs::create_directories(installed);
        auto found = page_channel_folder_of(program);
        std::string expected = c.expected;
        if (expected == "none")
            EXPECT_TRUE(found.empty()) << found;
        else
            EXPECT_EQ(found, fs::canonical(expected == "beside" ? beside : installed));
    }
}

TEST_F(ProgramFilesTest, AFileWhereTheFolderShouldBeIsNotTaken)
{
    auto program = folder("bin", 0755) / "ombrix";
    std::ofstream(program) << "a program";
    auto installed = (program.parent_path() / installed_page_channel_path()).lexically_normal();
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "not a folder";
    ASSERT_TRUE(fs::is_regular_file(installed));
    // The path exists, but is_directory says no, so the search ends before any owner or mode is
    // looked at.
    EXPECT_TRUE(page_channel_folder_of(program).empty());
}

// Every module in the folder runs in the service pages' web processes: a folder that someone else could have
// made, or could add to, must not be taken.
TEST_F(ProgramFilesTest, OnlyAFolderNoOneElseCanFillIsTaken)
{
    struct Case {
        const char* name;
        mode_t parent_mode;
        mode_t mode;
        bool taken;
    };
    // In the last case the climb meets `modules` with 0755 and then its parent with 01777, where
    // the sticky bit decides before the write bit for others is tested. The same 01777 on
    // `modules` itself is refused, because there the sticky bit is not considered.
    const Case cases[] = {
        {"closed folder in a closed one", 0755, 0755, true},
        {"group of this user may write", 0755, 0775, true},
        {"anyone may write in it", 0755, 0777, false},
        {"anyone may write in it, sticky", 0755, 01777, false},
        {"in a folder anyone may write in", 0777, 0755, false},
        {"in a sticky folder anyone may write in, as tmp", 01777, 0755, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = folder(c.name, c.parent_mode);
        // The parent already has its mode by now, and making a folder inside it leaves that mode
        // alone.
        auto modules = folder(fs::path(c.name) / "modules", c.mode);
        EXPECT_EQ(only_owner_can_fill(modules, ::geteuid()), c.taken);
        // Reached through a link from a closed folder, the folder is judged where it really is.
        auto link = folder("links", 0755) / c.name;
        // The folder holding the links is closed, so judging the link's own place would accept
        // every case; equal outcomes show that the target is judged.
        fs::create_directory_symlink(modules, link);
        EXPECT_EQ(only_owner_can_fill(link, ::geteuid()), c.taken);
        ::chmod(parent.c_str(), 0755);
    }
    EXPECT_FALSE(only_owner_can_fill(m_root / "missing", ::geteuid()));
    std::ofstream(m_root / "file") << "not a folder";
    // Unlike the missing path, this one resolves, and it is the folder test in closed_to_others
    // that refuses it.
    EXPECT_FALSE(only_owner_can_fill(m_root / "file", ::geteuid()));
}

TEST_F(ProgramFilesTest, AFolderOfAnotherUserIsTakenOnlyWhenThatUserOwnsTheProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    // The folders above stay root's, so the owner of `beside` alone decides the outcome.
    auto program = folder("theirs/bin", 0755) / "ombrix";
    std::ofstream(program) << "a program";
    auto beside = folder("theirs/bin/" + std::string(PAGE_CHANNEL_FOLDER), 0755);
    ASSERT_EQ(::chown(beside.c_str(), NOBODY, NOBODY), 0);
    EXPECT_FALSE(only_owner_can_fill(beside, ::geteuid()));
    EXPECT_TRUE(page_channel_folder_of(program).empty()) << "a folder of another user beside our own program";
    // Nothing about the folder changes here: the program's new owner is now passed on as the
    // additional accepted user.
    ASSERT_EQ(::chown(program.c_str(), NOBODY, NOBODY), 0);
    EXPECT_EQ(page_channel_folder_of(program), fs::canonical(beside)) << "that user could replace the program too";
}

} // namespace
} // namespace ombrix::platform::gtk
