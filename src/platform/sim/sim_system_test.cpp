/*
 * Checks, without ever stepping the loop, that ending the process is recorded once and shuts the
 * main loop, and that the folders or error passed at construction come back from user_folders.
 */
#include "platform/sim/sim_system.h"

#include <gtest/gtest.h>

namespace ombrix::platform::sim {
namespace {

TEST(SimSystem, ExitRecordsTheFirstCodeAndClosesTheLoop)
{
    SimSystem system(UserFolders{"/c", "/d", "/k", "/l"});
    EXPECT_EQ(system.exit_code(), std::nullopt);
    EXPECT_TRUE(system.main_loop().post([] {}));

    system.exit_process(3);
    system.exit_process(0);
    EXPECT_EQ(system.exit_code(), 3);
    EXPECT_TRUE(system.sim_loop().closed());
    EXPECT_FALSE(system.main_loop().post([] {}));
    // The job posted before the exit was never stepped, so zero pending means the closed loop does
    // not keep it queued.
    EXPECT_EQ(system.sim_loop().pending(), 0u);
}

TEST(SimSystem, AnswersTheFoldersOrTheErrorItWasGiven)
{
    SimSystem with_folders(UserFolders{"/c", "/d", "/k", "/l"});
    auto folders = with_folders.user_folders();
    ASSERT_TRUE(folders.has_value());
    EXPECT_EQ(folders->log, "/l");
    EXPECT_EQ(&with_folders.main_loop().clock(), &with_folders.clock());

    SimSystem homeless(std::unexpected(std::string("Ombrix cannot find your home folder.")));
    EXPECT_EQ(homeless.user_folders().error(), "Ombrix cannot find your home folder.");
}

} // namespace
} // namespace ombrix::platform::sim
