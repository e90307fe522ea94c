/*
 * Calls the workspace commands by name with JSON arguments and compares the answer, the resulting
 * state and the number of saves waiting. Each test seeds an AppState, or starts from the default
 * one, and hands it to the fixture, which then owns the state under test; later reads go through
 * the fixture, not the seed. The save count tells an accepted change, which asks for one save,
 * from a refused one, which asks for none.
 */
#include "commands/workspace_commands.h"

#include "commands/commands_test_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;
using testing::test_service;
using testing::test_workspace;

// Wraps the text as the error side of an Answer, so a refusal can be compared whole with
// EXPECT_EQ, outcome and message together.
Answer failed(std::string text)
{
    return std::unexpected(std::move(text));
}

TEST(AddWorkspace, StoresAValidatedWorkspaceAtTheEnd)
{
    AppState state;
    state.workspaces = {test_workspace("first")};
    CommandsFixture f(state);
    // The name has 60 letters and is stored with 40: too long a name is cut, not refused. The
    // colour keeps its mixed case.
    auto answer = f.call("add_workspace", R"({"name":")" + std::string(60, 'n') + R"(","color":"#A0b1C2"})");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    auto stored = f.state().workspaces;
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].name, std::string(40, 'n'));
    EXPECT_EQ(stored[1].color, "#A0b1C2");
    // A UUID in text form has 36 characters: 32 hex digits and four hyphens.
    EXPECT_EQ(stored[1].id.size(), 36u);
    // The exact text also shows that unset members, such as the label and the order, leave no key
    // behind.
    EXPECT_EQ(*answer, R"({"id":")" + stored[1].id + R"(","name":")" + std::string(40, 'n') + R"(","color":"#A0b1C2"})");
    EXPECT_EQ(f.saves->waiting(), 1u);
}

TEST(AddWorkspace, RefusesWithTheValidatorsMessage)
{
    CommandsFixture f;
    // Three spaces count as an empty name.
    EXPECT_EQ(f.call("add_workspace", R"({"name":"   ","color":"#000000"})"), failed("Name can\u2019t be empty"));
    // The last character, g, is not a hex digit.
    EXPECT_EQ(f.call("add_workspace", R"({"name":"Work","color":"#00000g"})"), failed("A colour is #rrggbb"));
    EXPECT_TRUE(f.state().workspaces.empty());
    EXPECT_EQ(f.saves->waiting(), 0u);
}

TEST(UpdateWorkspace, ChangesNameColourLabelAndSleepButKeepsOrderAndUnknownKeys)
{
    AppState state;
    state.services = {test_service("a", {"w"}), test_service("b", {"w"})};
    state.workspaces = {test_workspace("w", {"b", "a"})};
    state.workspaces[0].extra["kept"] = 1;
    state.workspaces[0].sleep_on_leave = true;
    state.workspaces[0].label = "old";
    CommandsFixture f(state);
    // The request tries to change what it may not: it sends another order and an unknown key. Its
    // sleepOnLeave is a string, which reads as no value, so the stored true is cleared and the
    // request still succeeds.
    auto answer = f.call("update_workspace",
                         R"({"workspace":{"id":"w","name":"Home","color":"#123456","order":["a"],"other":2,"sleepOnLeave":"yes"}})");
    ASSERT_TRUE(answer.has_value()) << answer.error();
    const Workspace w = f.state().workspaces[0];
    EXPECT_EQ(w.name, "Home");
    EXPECT_EQ(w.color, "#123456");
    EXPECT_EQ(w.order, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(w.extra.size(), 1u);
    EXPECT_TRUE(w.extra.contains("kept"));
    EXPECT_FALSE(w.sleep_on_leave.has_value());
    // The request has no label, so the old one goes.
    EXPECT_FALSE(w.label.has_value());
    EXPECT_EQ(*answer, R"({"id":"w","name":"Home","color":"#123456","order":["b","a"],"kept":1})");
    EXPECT_EQ(f.saves->waiting(), 1u);
}

// The same unknown id is sent twice. With a good name the lookup refuses it; with an empty name
// the validator's message comes back instead, so validation ran first.
TEST(UpdateWorkspace, ValidationComesBeforeTheLookup)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("update_workspace", R"({"workspace":{"id":"nowhere","name":"Home","color":"#123456"}})"),
              failed("unknown workspace"));
    EXPECT_EQ(f.call("update_workspace", R"({"workspace":{"id":"nowhere","name":"","color":"#123456"}})"),
              failed("Name can\u2019t be empty"));
    EXPECT_EQ(f.saves->waiting(), 0u);
}

TEST(ReorderWorkspaces, FollowsTheServiceOrderRule)
{
    AppState state;
    state.workspaces = {test_workspace("a"), test_workspace("b"), test_workspace("c")};
    CommandsFixture f(state);
    // From a, b, c the ids c, zz, a, c give c, a, b: the unknown zz and the second c are skipped,
    // and b, which was not named, follows the named ones.
    EXPECT_EQ(f.call("reorder_workspaces", R"({"ids":["c","zz","a","c"]})"), Answer("null"));
    auto ws = f.state().workspaces;
    EXPECT_EQ((std::vector<std::string>{ws[0].id, ws[1].id, ws[2].id}), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(f.saves->waiting(), 1u);
}

TEST(RemoveWorkspace, TakesItOutOfServicesAndTheActiveChoice)
{
    AppState state;
    // Service a lists w twice, so the check below proves that every occurrence goes and v stays.
    state.services = {test_service("a", {"w", "v", "w"}), test_service("b", {"w"})};
    state.workspaces = {test_workspace("w"), test_workspace("v", {"a"})};
    state.active_workspace = "w";
    CommandsFixture f(state);
    EXPECT_EQ(f.call("remove_workspace", R"({"id":"w"})"), Answer("null"));
    auto after = f.state();
    ASSERT_EQ(after.workspaces.size(), 1u);
    EXPECT_EQ(after.workspaces[0].id, "v");
    EXPECT_EQ(after.services.size(), 2u);
    EXPECT_EQ(after.services[0].workspace_ids, std::vector<std::string>{"v"});
    EXPECT_TRUE(after.services[1].workspace_ids.empty());
    EXPECT_FALSE(after.active_workspace.has_value());

    // Removing an id that does not exist succeeds and leaves the list alone.
    EXPECT_EQ(f.call("remove_workspace", R"({"id":"ghost"})"), Answer("null"));
    EXPECT_EQ(f.state().workspaces.size(), 1u);
}

TEST(SetActiveWorkspace, StoresAKnownIdOrAllAndEnforcesTheAwakeLimit)
{
    struct Case {
        const char* args;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {R"({"id":"w"})", "w"},
        {R"({"id":"ghost"})", std::nullopt},
        {R"({"id":null})", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        AppState state;
        state.workspaces = {test_workspace("w")};
        // Starting with w active makes the empty results meaningful: an unknown id, a null and a
        // missing key each clear an existing choice.
        state.active_workspace = "w";
        CommandsFixture f(state);
        EXPECT_EQ(f.call("set_active_workspace", c.args), Answer("null"));
        EXPECT_EQ(f.state().active_workspace, c.expected) << c.args;
        EXPECT_EQ(f.saves->waiting(), 1u);
        // The limit is enforced once per call, even when the call ends with no active workspace.
        EXPECT_EQ(f.awake_limit_runs, 1);
    }
}

} // namespace
} // namespace ombrix::commands
