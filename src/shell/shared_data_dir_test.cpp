// Where service views keep their data when the user's folders cannot be found.

#include "services/data_folders.h"

#include "platform/sim/sim_system.h"
#include "shell/app.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {
namespace {

TEST(SharedDataDir, WithoutUserFoldersTheRunMakesAPrivateFolderOfItsOwn)
{
    // Built with an error in place of user folders, so App starts without a local-data folder.
    platform::sim::SimSystem system(std::unexpected(std::string("no home folder in tests")));
    App app(system);
    ASSERT_FALSE(app.local_data_folder.has_value());

    const auto folder = shared_data_dir(app);
    struct stat st {};
    // lstat does not follow links, so a symbolic link in the folder's place would fail the
    // directory check.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask leaves only the permission bits: full access for the owner, none for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_NE(folder.filename(), "ombrix") << "a fixed name another user could take first";
    EXPECT_EQ(shared_data_dir(app), folder) << "one folder for the whole run";
    EXPECT_EQ(sessions_dir(app), folder / "sessions");

    // Once set, the user's folder takes precedence over the one made for the run.
    app.local_data_folder = "/home/someone/.local/share/ombrix";
    EXPECT_EQ(shared_data_dir(app), *app.local_data_folder);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace ombrix
