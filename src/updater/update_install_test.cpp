/*
 * Runs installs against an application on a simulated system: refusals, a changed package, a
 * start, a failed start, a second install at the same time, and the conditions for installing on
 * quit. Staging goes through a check against the local feed, so the slot and the file hold what
 * the updater itself put there. An install that gets as far as the quit preparation waits on the
 * simulated clock, so those tests run it on a second thread while the test's own thread moves the
 * clock and runs the main loop.
 */
#include "updater/update_install.h"

#include "shell/setup_app.h"
#include "updater/update_check.h"
#include "updater/updater_test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace ombrix::updater {
namespace {

using testing::Emitted;
using testing::UpdaterFixture;

const std::string PACKAGE = "MZ the installer of 0.2.0";

// The install on a thread of its own while the simulated clock moves on, as the quit preparation waits
// on it (briefly, for toasts to clear).
std::expected<void, std::string> install_with_clock_moving(UpdaterFixture& f)
{
    std::atomic<bool> done{false};
    std::expected<void, std::string> result;
    std::thread install([&] {
        result = install_update_now(f.app);
        done.store(true);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        // The main loop's jobs run on the test's thread, since the install may be waiting for one.
        // Each pass then moves the simulated clock by 50 ms for about one real millisecond, so a
        // simulated second takes twenty passes.
        f.system.sim_loop().run_pending();
        f.system.sim_clock().advance(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The join puts the thread's write of the result before the read below.
    install.join();
    return result;
}

// An update checked, downloaded and staged; the program's folder one that takes new files.
void stage(UpdaterFixture& f)
{
    f.offer("0.2.0", PACKAGE);
    // The job is run at once on the calling thread, so the download is over when the call returns.
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(check_for_updates(f.app, [](auto job) { return job(); }), "ready");
    std::filesystem::create_directories(f.folder / "program");
    f.system.set_program_file((f.folder / "program" / "Ombrix.exe").string());
    // Gives the failed-start test a watch on "main" that it can find again after the quit
    // preparation was undone.
    watch_session_lock_of_main(f.app);
    // The events of the staging are dropped, so a later list holds only what the install sent.
    f.forget_emitted();
}

TEST(UpdateInstall, RefusalsLeaveTheStagedUpdateAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(UpdaterFixture&)> arrange;
        std::string_view sentence;
        bool staged_after;
    };
    const Case cases[] = {
        {"nothing staged", [](UpdaterFixture& f) { UpdaterFixture::reset_records(); (void)f; }, NOTHING_READY, false},
        {"update.bin gone", [](UpdaterFixture& f) { std::filesystem::remove(f.update_bin()); }, UNREADABLE_DOWNLOAD, true},
        {"a download runs",
         [](UpdaterFixture& f) {
             auto guard = f.shared->lock();
             f.shared->downloads.push_back(LiveDownload{.id = 1, .service = "a", .name = "x.zip"});
         },
         DOWNLOAD_RUNNING, true},
        {"a build from source has no installer",
         [](UpdaterFixture& f) { f.system.set_bundle_kind(platform::BundleKind::other); },
         "The update couldn’t be installed", true},
    };
    // A new fixture for each case keeps one case's changes from the next. The install runs on the
    // test's own thread with nobody moving the clock, as these cases are refused ahead of the quit
    // preparation.
    for (const auto& c : cases) {
        UpdaterFixture f("refusals");
        stage(f);
        c.arrange(f);
        EXPECT_EQ(install_update_now(f.app), std::unexpected(std::string(c.sentence))) << c.name;
        EXPECT_EQ(f.staged().has_value(), c.staged_after) << c.name;
        EXPECT_FALSE(f.app.quitting.load()) << c.name << ": the quit was not prepared";
        EXPECT_FALSE(update_installing().load()) << c.name;
        EXPECT_TRUE(f.system.started_programs().empty()) << c.name;
        EXPECT_FALSE(f.system.exit_code()) << c.name;
        EXPECT_TRUE(f.emitted().empty()) << c.name;
    }
}

TEST(UpdateInstall, APackageChangedOnDiskIsDiscarded)
{
    UpdaterFixture f("tampered");
    stage(f);
    std::string changed = PACKAGE;
    // Flips the lowest bit of the last byte, so the final '0' (0x30) becomes '1' (0x31). The
    // length stays the same, which leaves only the signature to tell the two packages apart.
    changed.back() ^= 1;
    testing::put_file(f.update_bin(), changed);
    EXPECT_EQ(install_update_now(f.app), std::unexpected(std::string("The update’s signature didn’t match")));
    EXPECT_FALSE(f.staged());
    EXPECT_FALSE(std::filesystem::exists(f.update_bin()));
    // Discarding clears the record, removes the file and sends one event, so this list must hold
    // exactly that.
    EXPECT_EQ(f.emitted(), (std::vector<Emitted>{{"update-gone", "null"}}));
    EXPECT_TRUE(f.system.started_programs().empty());
}

TEST(UpdateInstall, TheInstallerStartsQuietlyAndTheProcessEnds)
{
    UpdaterFixture f("starts");
    stage(f);
    EXPECT_TRUE(install_with_clock_moving(f).has_value());
    auto programs = f.system.started_programs();
    ASSERT_EQ(programs.size(), 1u);
    ASSERT_EQ(programs[0].size(), 3u);
    EXPECT_EQ(testing::file_bytes(programs[0][0]), PACKAGE) << "the installer holds the verified bytes";
    // Element 0 is the path of the installer, so the switches start at element 1.
    EXPECT_EQ(std::vector<std::string>(programs[0].begin() + 1, programs[0].end()),
              (std::vector<std::string>{"/S", "/UPDATE"}));
    EXPECT_EQ(f.system.exit_code(), 0);
    EXPECT_TRUE(f.app.quitting.load()) << "the quit was prepared before the installer started";
    std::filesystem::remove_all(std::filesystem::path(programs[0][0]).parent_path());
}

TEST(UpdateInstall, AnInstallerThatDoesNotStartLeavesTheProgramRunningWhole)
{
    UpdaterFixture f("no-start");
    stage(f);
    f.system.fail_program_starts("No application is associated with the specified file.");
    EXPECT_EQ(install_with_clock_moving(f), std::unexpected(std::string("The update couldn’t be installed")));
    EXPECT_FALSE(f.app.quitting.load());
    // The failed start must end with the watch back on the window, not just with the quit flag
    // cleared.
    EXPECT_EQ(f.system.session_watch_window(), "main");
    EXPECT_EQ(f.staged(), "0.2.0");
    EXPECT_FALSE(f.system.exit_code());
}

TEST(UpdateInstall, ASecondInstallWhileOneRunsIsRefused)
{
    UpdaterFixture f("twice");
    stage(f);
    // With no program start possible the first install comes back with an error, which the end of
    // the test can tell from the refusal of the second.
    f.system.fail_program_starts("held back");
    std::expected<void, std::string> first;
    std::thread running;
    {
        // The first install stops where it looks at the slot, with its flag set.
        std::unique_lock hold(update_slot().mutex);
        running = std::thread([&] { first = install_update_now(f.app); });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!update_installing().load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // This thread holds the slot mutex itself, so the call can return only because the flag is
        // looked at before the slot. Were the order turned round, it would lock the same mutex
        // twice.
        EXPECT_EQ(install_update_now(f.app), std::unexpected(std::string(ALREADY_INSTALLING)));
    }
    // The first goes on to the quit preparation, which waits on the simulated clock.
    while (update_installing().load()) {
        f.system.sim_loop().run_pending();
        f.system.sim_clock().advance(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The flag falls shortly before the thread ends, so the result is read only after the join.
    running.join();
    EXPECT_EQ(first, std::unexpected(std::string("The update couldn’t be installed")));
}

TEST(UpdateInstall, OnQuitOnlyFromAWritableFolderOfTheInstallersBuild)
{
    struct Case {
        const char* name;
        std::function<void(UpdaterFixture&)> arrange;
        bool applies;
    };
    const Case cases[] = {
        {"the installer's build, a folder it can write", [](UpdaterFixture&) {}, true},
        {"a Debian package", [](UpdaterFixture& f) { f.system.set_bundle_kind(platform::BundleKind::deb); }, false},
        {"the system shutting down", [](UpdaterFixture& f) { f.system.set_shutting_down(true); }, false},
        {"a folder it cannot write",
         [](UpdaterFixture& f) { f.system.set_program_file((f.folder / "missing" / "Ombrix.exe").string()); }, false},
        {"no known program file", [](UpdaterFixture& f) { f.system.set_program_file(std::nullopt); }, false},
    };
    for (const auto& c : cases) {
        UpdaterFixture f("on-quit");
        stage(f);
        c.arrange(f);
        EXPECT_EQ(update_applies_on_quit(f.app, true), c.applies) << c.name;
        // With the second argument false the answer is no in each case, even in the one where the
        // update would otherwise apply.
        EXPECT_FALSE(update_applies_on_quit(f.app, false)) << c.name;
        // The probe leaves nothing behind.
        EXPECT_TRUE(std::filesystem::is_empty(f.folder / "program")) << c.name;
    }
}

} // namespace
} // namespace ombrix::updater
