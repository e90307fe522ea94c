/*
 * The tests check that settings reach the chrome with the lock marker in place of the verifier.
 * One sets a real lock through the command layer and searches the answers of several commands, and
 * the other calls the replacing functions directly.
 */
#include "commands/chrome_copies.h"

#include "commands/commands_test_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

constexpr std::string_view VERIFIER = "4f1c2a3e-0000-4000-8000-000000000001$9d2b0f6c1e";

// Every command that answers the settings record hands the chrome the marker, never the lock's verifier.
TEST(ChromeCopies, EverySettingsAnswerCarriesTheLockMarker)
{
    struct Case {
        const char* command;
        const char* args;
        bool dialog_cancelled; // the command asks a folder or file first, and the user cancels
    };
    const Case cases[] = {
        {"pause_notifications", R"({"kind":null})", false},
        {"set_extensions_on", R"({"on":true})", false},
        {"set_extensions_on", R"({"on":false})", false},
        {"set_download_dir", R"({"choose":false})", false},
        {"set_download_dir", R"({"choose":true})", true},
        {"add_extension", R"({"file":false})", true},
        {"remove_extension", R"({"id":"e1"})", false},
        {"set_lock_after", R"({"minutes":5,"current":"hunter22"})", false},
    };
    for (const auto& c : cases) {
        AppState state;
        Extension e;
        e.id = "e1";
        e.name = "Reader";
        e.folder = "f1";
        state.settings.extensions.push_back(e);
        CommandsFixture f(state);
        // The lock is set by the command itself, so the search below uses the verifier the
        // application really stored.
        ASSERT_TRUE(f.call("set_lock", R"({"password":"hunter22","current":null})")) << c.command;
        std::string stored;
        {
            auto guard = f.shared->lock();
            stored = f.shared->state.settings.lock.value_or("");
        }
        // An empty string would be found in any answer, and the marker is expected there, so
        // either value would make the last check meaningless.
        ASSERT_FALSE(stored.empty());
        ASSERT_NE(stored, LOCK_MARKER);
        // The cancellation is queued before the call, because the command asks for its folder or
        // file while it runs.
        if (c.dialog_cancelled)
            f.system.sim_dialogs().answer(std::nullopt);
        auto answer = f.call(c.command, c.args);
        ASSERT_TRUE(answer.has_value()) << c.command << " " << c.args << ": " << answer.error();
        // Both checks are needed: the marker could be present while the verifier still appears
        // elsewhere in the same answer.
        EXPECT_NE(answer->find(R"("lock":"set")"), std::string::npos) << c.command << " " << c.args << ": " << *answer;
        EXPECT_EQ(answer->find(stored), std::string::npos) << c.command << " " << c.args << " hands out the verifier";
    }
}

TEST(ChromeCopies, TheMarkerStandsInOnlyForASetLock)
{
    Settings settings;
    settings.lock = std::string(VERIFIER);
    hide_lock_verifier(settings);
    EXPECT_EQ(settings.lock, std::optional<std::string>(std::string(LOCK_MARKER)));
    // Without a password the field must stay null, or the chrome would take the lock for set.
    Settings off;
    hide_lock_verifier(off);
    EXPECT_EQ(off.lock, std::nullopt);
    EXPECT_EQ(settings_answer(off).find(R"("lock":null)") != std::string::npos, true);
}

} // namespace
} // namespace ombrix::commands
