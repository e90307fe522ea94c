#include "platform/gtk/program_files.h"

#include "platform/gtk/page_channel_protocol.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

namespace fs = std::filesystem;

class ProgramFilesTest : public ::testing::Test {
protected:
    ProgramFilesTest()
    {
        char pattern[] = "/tmp/ombrix-program-files-XXXXXX";
        m_root = ::mkdtemp(pattern);
    }
    ~ProgramFilesTest() override { fs::remove_all(m_root); }

    fs::path m_root;
};

TEST_F(ProgramFilesTest, InstalledLayoutIsUnderLibBesideBin)
{
    // A path relative to bin/ that climbs to the prefix once and ends in the program's own folder of lib/.
    fs::path relative(installed_page_channel_path());
    ASSERT_FALSE(relative.is_absolute());
    auto parts = std::vector<fs::path>(relative.begin(), relative.end());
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
        const char* expected; // "beside" or "installed"
    };
    const Case cases[] = {
        {"build tree", true, false, "beside"},
        {"installed", false, true, "installed"},
        {"both: the build tree's own wins", true, true, "beside"},
        {"neither", false, false, "beside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto prefix = m_root / c.name;
        auto program = prefix / "bin" / "ombrix";
        fs::create_directories(program.parent_path());
        auto beside = program.parent_path() / PAGE_CHANNEL_FOLDER;
        auto installed = (program.parent_path() / installed_page_channel_path()).lexically_normal();
        if (c.build_folder)
            fs::create_directories(beside);
        if (c.installed_folder)
            fs::create_directories(installed);
        auto found = page_channel_folder_of(program);
        EXPECT_EQ(found, std::string(c.expected) == "beside" ? beside : installed);
        EXPECT_TRUE(found.is_absolute());
        EXPECT_EQ(found.lexically_normal(), found) << "the sandbox is given the folder as it stands";
    }
}

TEST_F(ProgramFilesTest, AFileWhereTheFolderShouldBeIsNotTaken)
{
    auto program = m_root / "bin" / "ombrix";
    fs::create_directories(program.parent_path());
    auto installed = (program.parent_path() / installed_page_channel_path()).lexically_normal();
    fs::create_directories(installed.parent_path());
    std::ofstream(installed) << "not a folder";
    ASSERT_TRUE(fs::is_regular_file(installed));
    EXPECT_EQ(page_channel_folder_of(program), program.parent_path() / PAGE_CHANNEL_FOLDER);
}

} // namespace
} // namespace ombrix::platform::gtk
