/*
 * Runs the save source and the direct save against a simulated system and a temporary folder, then
 * reads the produced texts and files back. Program builds the common fixture, with switches for
 * the saving setting and for the request channel. The last test works on a bare Shared and its
 * queue to check how the saver learns that it must end.
 */
#include "shell/state_saving.h"

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/read_file.h"
#include "shell/shared.h"
#include "state/read_app_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace ombrix {
namespace {

namespace fs = std::filesystem;

const std::string ICON = "data:image/png;base64,iVBORw0KGgo=";

// A registered `Shared` with one ordinary and one private service, both with a favicon, and one running and
// one finished download; state.json in a folder of its own.
struct Program {
    Program(bool saving, bool channel)
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string.
        std::string pattern = (fs::path(::testing::TempDir()) / "ombrix-saving-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        SharedSetup setup{.saving = saving, .started = system.clock().monotonic(), .state_path = folder / "state.json"};
        setup.state.services.push_back(Service{.id = "open", .name = "Open"});
        setup.state.services.push_back(Service{.id = "hidden", .name = "Hidden"});
        setup.state.services.back().is_private = true;
        auto shared = std::make_shared<Shared>(std::move(setup));
        if (channel)
            shared->set_save_channel(requests);
        shared->runtime("open").favicon = ICON;
        shared->runtime("hidden").favicon = ICON;
        shared->downloads.push_back(LiveDownload{.id = 1, .service = "open", .name = "big.iso",
                                                 .path = folder / "big.iso", .state = "active", .total = 100});
        shared->downloads.push_back(LiveDownload{.id = 2, .service = "open", .name = "small.txt",
                                                 .path = folder / "small.txt", .state = "done", .total = 5});
        app.register_shared(std::move(shared));
    }
    ~Program()
    {
        // The error_code form reports a failed removal without throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // The application is built from the system, so the system is declared first and destroyed
    // after it.
    platform::sim::SimSystem system{platform::UserFolders{"/c", "/d", "/k", "/l"}};
    App app{system};
    std::shared_ptr<SaveRequestQueue> requests = std::make_shared<SaveRequestQueue>();
    fs::path folder;
};

TEST(SharedSaveSource, TextsCarryRunningDownloadsAndTheIconsOfServicesThatAreNotPrivate)
{
    Program program(true, true);
    SharedSaveSource source(program.app);
    auto texts = source.save_texts();
    ASSERT_TRUE(texts);
    // Two separate calls must agree; the test doesn't move the simulated clock between them.
    EXPECT_EQ(texts->state, source.state_text());
    auto state = read_app_state(texts->state);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->unfinished.size(), 1u);
    EXPECT_EQ(state->unfinished[0].name, "big.iso");
    EXPECT_EQ(state->unfinished[0].size, 100u);
    // The private service has a favicon in the fixture too, so its absence here shows that it was
    // filtered out. The raw strings add the JSON quotes and braces around the icon.
    EXPECT_EQ(texts->icons, R"({"open":")" + ICON + R"("})");
    // The running download enters the text only: the record keeps it as a live download.
    auto guard = program.app.shared().lock();
    EXPECT_TRUE(program.app.shared().state.unfinished.empty());
}

TEST(SaveState, WritesTheStateAndTheIconsOnlyWhenSavingIsOn)
{
    struct Case {
        bool saving;
        bool channel;
        bool written;
    };
    // The setting and the channel are both required: the third case has saving on, yet without a
    // channel neither file appears.
    for (const auto& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        Program program(c.saving, c.channel);
        save_state(program.app);
        auto state_text = read_whole_file(program.folder / "state.json");
        auto icons_text = read_whole_file(program.folder / "icons.json");
        EXPECT_EQ(state_text.has_value(), c.written) << c.saving << c.channel;
        EXPECT_EQ(icons_text.has_value(), c.written) << c.saving << c.channel;
        // EXPECT lets the loop go on after a failure, so a missing text is skipped before it is
        // dereferenced.
        if (!c.written || !state_text)
            continue;
        auto state = read_app_state(*state_text);
        ASSERT_TRUE(state);
        // Both services are in the state text, while the icons below hold just the one that isn't
        // private.
        EXPECT_EQ(state->services.size(), 2u);
        EXPECT_EQ(state->unfinished.size(), 1u);
        EXPECT_EQ(*icons_text, R"({"open":")" + ICON + R"("})");
    }
}

TEST(SharedSaving, DroppingSharedClosesTheChannelAfterItsRequests)
{
    // The test keeps its own reference, so the queue outlives the Shared that closes it.
    auto requests = std::make_shared<SaveRequestQueue>();
    {
        Shared shared(SharedSetup{});
        shared.set_save_channel(requests);
        shared.request_save();
    }
    platform::sim::SimClock clock;
    // A pending request is reported before the closing, so a last change can still be saved. Once
    // it is taken, the next wait answers closed.
    EXPECT_EQ(requests->wait(clock, std::nullopt), SaveRequestReceiver::Wait::request);
    EXPECT_EQ(requests->take_all(), 1u);
    EXPECT_EQ(requests->wait(clock, std::nullopt), SaveRequestReceiver::Wait::closed);
}

} // namespace
} // namespace ombrix
