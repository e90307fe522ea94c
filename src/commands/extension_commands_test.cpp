/*
 * Runs the add, remove and status commands through the fixture's command layer, with simulated
 * dialogs standing in for real ones. The cases cover the lock, set either before a command starts
 * or while its folder dialog is open, and a dialog that fails. Each checks the answer together
 * with what stays behind in the settings, and the last also looks at the disk.
 */
#include "commands/commands_test_fixture.h"

#include "extensions/package_test_support.h"

#include <gtest/gtest.h>

#include <future>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

Answer failed(std::string text)
{
    return std::unexpected(std::move(text));
}

TEST(ExtensionCommands, WhileLockedNothingChangesNoDialogOpensAndTheStatusStillAnswers)
{
    AppState state;
    Service s;
    s.id = "a";
    s.extensions = {"e1"};
    state.services.push_back(s);
    Extension e;
    e.id = "e1";
    e.name = "Reader";
    e.folder = "f1";
    state.settings.extensions.push_back(e);
    CommandsFixture f(state);
    {
        auto guard = f.shared->lock();
        // The lock flag sits beside the state, not in it, so it can be set only once the fixture
        // exists.
        f.shared->locked = true;
    }
    EXPECT_EQ(f.call("add_extension", R"({"file":true})"), failed("Unlock Ombrix first"));
    EXPECT_EQ(f.call("remove_extension", R"({"id":"e1"})"), failed("Unlock Ombrix first"));
    EXPECT_TRUE(f.system.sim_dialogs().shown().empty());
    EXPECT_EQ(f.state().settings.extensions.size(), 1U);
    auto status = f.call("extensions_status");
    ASSERT_TRUE(status.has_value());
    // The service holds the id "e1" and the answer shows the name "Reader". Only the start is
    // compared, so what "reach" says of e1 is left open.
    EXPECT_TRUE(status->starts_with(R"({"supported":true,"runtimeOk":null,"perService":{"a":["Reader"]},"reach":{"e1":)"))
        << *status;
}

TEST(ExtensionCommands, ADialogThatCannotBeShownIsTheAnswer)
{
    CommandsFixture f;
    f.system.sim_dialogs().fail_dialogs("no portal");
    auto answer = f.call("add_extension", R"({"file":false})");
    ASSERT_FALSE(answer.has_value());
    // Any text will do: the wording is not fixed here.
    EXPECT_FALSE(answer.error().empty());
    EXPECT_TRUE(f.state().settings.extensions.empty());
}

TEST(ExtensionCommands, LockedWhileTheDialogWasOpenTheNewFolderIsDeletedAndNothingRecorded)
{
    extensions::testing::TempFolder root;
    auto source = root.path() / "src";
    std::filesystem::create_directories(source);
    extensions::testing::write_bytes(source / "manifest.json", extensions::testing::manifest_json());
    CommandsFixture f;
    f.app.local_data_folder = root.path() / "data";

    std::promise<Answer> answered;
    auto answer = answered.get_future();
    // Sent by hand instead of through f.call, because the test has to act before the answer comes.
    platform::InvokeCall call{"add_extension", R"({"file":false})", "chrome", "main", "ombrix://localhost"};
    f.layer().invoke(std::move(call), [&answered](Answer a) { answered.set_value(std::move(a)); });
    // Locking before the dialog is up would meet the check at the start, not the one after the
    // choice.
    while (f.system.sim_dialogs().open_count() == 0)
        f.settle();
    {
        auto guard = f.shared->lock();
        f.shared->locked = true;
    }
    f.system.sim_dialogs().answer(source);
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        f.settle();
    EXPECT_EQ(answer.get(), failed("Unlock Ombrix first"));
    EXPECT_TRUE(f.state().settings.extensions.empty());
    // is_empty throws when the folder does not exist, so the extensions folder itself must still
    // be there.
    EXPECT_TRUE(std::filesystem::is_empty(root.path() / "data" / "extensions"));
}

} // namespace
} // namespace ombrix::commands
