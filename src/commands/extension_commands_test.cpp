#include "commands/commands_test_fixture.h"

#include <gtest/gtest.h>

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
        f.shared->locked = true;
    }
    EXPECT_EQ(f.call("add_extension", R"({"file":true})"), failed("Unlock Ombrix first"));
    EXPECT_EQ(f.call("remove_extension", R"({"id":"e1"})"), failed("Unlock Ombrix first"));
    EXPECT_TRUE(f.system.sim_dialogs().shown().empty());
    EXPECT_EQ(f.state().settings.extensions.size(), 1U);
    auto status = f.call("extensions_status");
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->starts_with(R"({"supported":true,"runtimeOk":null,"perService":{"a":["Reader"]},"reach":{"e1":)"))
        << *status;
}

TEST(ExtensionCommands, ADialogThatCannotBeShownIsTheAnswer)
{
    CommandsFixture f;
    f.system.sim_dialogs().fail_dialogs("no portal");
    auto answer = f.call("add_extension", R"({"file":false})");
    ASSERT_FALSE(answer.has_value());
    EXPECT_FALSE(answer.error().empty());
    EXPECT_TRUE(f.state().settings.extensions.empty());
}

} // namespace
} // namespace ombrix::commands
