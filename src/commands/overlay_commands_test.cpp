/*
 * Calls the overlay commands by name with JSON arguments and checks the answer together with what
 * the call left in the shared state or on the simulated window.
 */
#include "commands/overlay_commands.h"

#include "commands/commands_test_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

TEST(OverlayCommands, BadArgumentsAreRefusedWithTheReadersWords)
{
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    };
    // 300 is above the 255 a byte can hold and -1 is below an unsigned number's range, so both
    // fail as values; \"yes\" fails as a type.
    const Case cases[] = {
        {"set_backdrop", R"({"rgb":[1,2,300]})",
         "invalid args `rgb` for command `set_backdrop`: invalid value: integer `300`, expected u8"},
        {"set_overlay", R"({"open":"yes"})",
         "invalid args `open` for command `set_overlay`: invalid type: string \"yes\", expected a boolean"},
        {"backdrop_painted", R"({"gen":-1})",
         "invalid args `gen` for command `backdrop_painted`: invalid value: integer `-1`, expected u64"},
    };
    for (const auto& c : cases) {
        CommandsFixture f;
        EXPECT_EQ(f.call(c.name, c.args), std::unexpected(std::string(c.error))) << c.name;
    }
}

TEST(OverlayCommands, ACoverWithoutAShownViewAnswersNullAndCoversTheStage)
{
    for (const char* args : {R"({"open":true})", R"({"open":true,"backdrop":null})", R"({"open":true,"backdrop":true})"}) {
        // A fresh fixture for each text lets the generation be expected at 1 every time.
        CommandsFixture f;
        EXPECT_EQ(f.call("set_overlay", args), Answer("null")) << args;
        auto guard = f.shared->lock();
        EXPECT_TRUE(f.shared->overlay_covered) << args;
        // Even with \"backdrop\" true nothing waits for a paint here, as no view is shown.
        EXPECT_FALSE(f.shared->overlay_waiting_backdrop) << args;
        EXPECT_EQ(f.shared->overlay_generation, 1U) << args;
    }
}

TEST(OverlayCommands, TheBackdropIsStoredAndColoursTheWindow)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("set_backdrop", R"({"rgb":[25,25,28]})"), Answer("null"));
    // The window gets the three bytes with a full alpha of 255, while the shared state keeps just
    // the three.
    EXPECT_EQ(f.system.sim_window("main")->background(), (platform::Rgba{25, 25, 28, 255}));
    auto guard = f.shared->lock();
    EXPECT_EQ(f.shared->backdrop_colour, (std::array<std::uint8_t, 3>{25, 25, 28}));
}

} // namespace
} // namespace ombrix::commands
