/*
 * Tests the start of the process, then the arguments of a restart and the check of icon addresses.
 * Removing variables and building the context are tried directly with small lambdas, while whole
 * launches go through run_process on a simulated system that refuses a desktop. NoDesktopLaunch
 * fills the host for those launches and keeps a pointer to the system, so that a test can inspect
 * it after the return.
 */
#include "shell/process_entry.h"

#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/icon_cache.h"
#include "shell/restart.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ombrix {
namespace {

TEST(ProcessEntry, RemovesTheSevenVariablesInOrderAndStopsAtAFailure)
{
    std::vector<std::string> removed;
    auto ok = remove_steering_variables([&](std::string_view name) -> std::expected<void, std::string> {
        removed.emplace_back(name);
        return {};
    });
    ASSERT_TRUE(ok);
    ASSERT_EQ(removed.size(), 7u);
    // The seven lengths all differ, so two names that changed places would fail here as well as a
    // misspelt one of another length.
    const std::size_t lengths[] = {37, 34, 25, 35, 23, 28, 24};
    for (std::size_t i = 0; i < removed.size(); ++i)
        EXPECT_EQ(removed[i].size(), lengths[i]) << removed[i];

    removed.clear();
    auto failed = remove_steering_variables([&](std::string_view name) -> std::expected<void, std::string> {
        removed.emplace_back(name);
        if (name == "WEBVIEW2_USER_DATA_FOLDER")
            return std::unexpected(std::string("denied"));
        return {};
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "could not remove WEBVIEW2_USER_DATA_FOLDER from the environment: denied");
    // The name that fails is the third in order; the four after it are not tried.
    EXPECT_EQ(removed.size(), 3u);
}

TEST(ProcessEntry, AContextThatPanicsEndsWithCode101)
{
    // The build runs on another thread but may write this local, because the call returns only
    // after joining it.
    bool built = false;
    EXPECT_EQ(build_context_on_large_stack([&] { built = true; }), 0);
    EXPECT_TRUE(built);
    EXPECT_EQ(build_context_on_large_stack([] { throw std::runtime_error("broken table"); }), CONTEXT_PANIC_EXIT_CODE);
}

TEST(ProcessEntry, VersionLineIsThirteenBytes)
{
    // Six letters, a space, five characters of version and the newline make 13.
    EXPECT_EQ(VERSION_LINE.size(), 13u);
}

// A launch on a machine without a desktop: the simulated system refuses to open one.
struct NoDesktopLaunch {
    static constexpr std::string_view SENTENCE =
        "Ombrix needs a graphical desktop, and neither DISPLAY nor WAYLAND_DISPLAY is set.";

    ProcessHost host;
    // Points into the system that the host owns. It is null until run_process calls make_system,
    // which the test uses to see that a launch got that far.
    platform::sim::SimSystem* system = nullptr;

    NoDesktopLaunch(std::vector<std::string> args, bool other_instance)
    {
        host.args = args;
        host.write_stdout = [](std::string_view) { return true; };
        host.remove_env = [](std::string_view) -> std::expected<void, std::string> { return {}; };
        // The lambda writes to this object through its pointer, so a NoDesktopLaunch must stay
        // where it was made. The host has no build_context, so run_process goes straight from the
        // environment to this job.
        host.make_system = [this, args, other_instance] {
            auto sim = std::make_unique<platform::sim::SimSystem>(std::unexpected(std::string("no home folder")), args);
            sim->set_no_desktop(std::string(SENTENCE));
            sim->set_other_instance_running(other_instance);
            system = sim.get();
            return std::unique_ptr<platform::System>(std::move(sim));
        };
    }
};

TEST(ProcessEntry, WithoutADesktopTheLaunchIsHandedOverOrEndsInOneSentence)
{
    struct Case {
        std::vector<std::string> args;
        bool other_instance;
        // A value means that run_process ended the launch itself; none would mean that the loop
        // had run.
        std::optional<int> code;
        bool says_why;
    };
    const Case cases[] = {
        {{"ombrix", "--service", "mail"}, true, 0, false}, // handed to the running instance
        {{"ombrix", "--quit"}, true, 0, false},
        {{"ombrix", "--quit"}, false, 0, false}, // nothing runs that could be ended
        {{"ombrix"}, false, NO_DESKTOP_EXIT_CODE, true},
        {{"ombrix", "--hidden"}, false, NO_DESKTOP_EXIT_CODE, true},
    };
    for (const auto& c : cases) {
        // A fresh host and system for each case, so that no handed launch or event carries over to
        // the next.
        NoDesktopLaunch launch(c.args, c.other_instance);
        ::testing::internal::CaptureStderr();
        auto code = run_process(launch.host);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.args.back();
        // Compared whole, so a launch that ends with code 0 must also leave standard error empty.
        EXPECT_EQ(err, c.says_why ? std::string(NoDesktopLaunch::SENTENCE) + "\n" : std::string()) << c.args.back();
        ASSERT_NE(launch.system, nullptr);
        EXPECT_EQ(launch.system->handed_launch().has_value(), c.other_instance) << c.args.back();
        if (c.other_instance) {
            // The running instance gets the full command line, with the program's path still
            // first.
            EXPECT_EQ(launch.system->handed_launch()->args, c.args);
        }
        // The loop never ran: no window was made and no start-up step began.
        EXPECT_TRUE(launch.system->run_events().empty()) << c.args.back();
        EXPECT_EQ(launch.system->window(MAIN_WINDOW_LABEL), nullptr);
    }
}

TEST(Restart, TheNewCommandLineCarriesRestartedAndTheExtrasOnly)
{
    // Only the program's path is kept from the old command line: --safe-mode and --wake=a are
    // gone. Extras follow --restarted.
    EXPECT_EQ(relaunch_args({"/opt/ombrix", "--safe-mode", "--wake=a"}, {}),
              (std::vector<std::string>{"/opt/ombrix", "--restarted"}));
    EXPECT_EQ(relaunch_args({"/opt/ombrix"}, {"--hidden"}),
              (std::vector<std::string>{"/opt/ombrix", "--restarted", "--hidden"}));
}

TEST(IconCache, PngDataAddresses)
{
    std::string prefix(PNG_DATA_PREFIX);
    EXPECT_TRUE(is_png_data_address(prefix + "iVBORw0KGgo="));
    // The limit counts the prefix too: an address of exactly FAVICON_LIMIT_BYTES passes, and one
    // more character fails.
    EXPECT_TRUE(is_png_data_address(prefix + std::string(FAVICON_LIMIT_BYTES - prefix.size(), 'A')));
    EXPECT_FALSE(is_png_data_address(prefix + std::string(FAVICON_LIMIT_BYTES - prefix.size() + 1, 'A')));
    // The prefix needs data after it, and the space in the next address is refused.
    EXPECT_FALSE(is_png_data_address(prefix));
    EXPECT_FALSE(is_png_data_address(prefix + "abc def"));
    EXPECT_FALSE(is_png_data_address("data:image/jpeg;base64,AAAA"));
}

} // namespace
} // namespace ombrix
