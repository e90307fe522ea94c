/*
 * Calls the commands by name with JSON arguments, as the chrome would, and compares the answer,
 * the state left behind, the saves waiting and the events sent. CommandsFixture starts from a
 * given AppState and supplies a simulated platform, so each test has its own state. Events are
 * read after settle. Blocks that look into the shared state hold its lock and must let it go
 * before the next command, which takes the same lock.
 */
#include "commands/service_commands.h"

#include "commands/chrome_copies.h"
#include "commands/commands_test_fixture.h"
#include "services/status_sender.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;
using testing::test_service;
using testing::test_workspace;

json::Value answer_json(const Answer& answer)
{
    // The error is read only when the check fails, since gtest evaluates the streamed text in that
    // case alone.
    EXPECT_TRUE(answer.has_value()) << answer.error();
    // A refusal gives a null value, so the test goes on and reports its other checks too.
    return answer ? json::parse(*answer).value() : json::Value();
}

std::vector<std::string> service_ids(const AppState& state)
{
    std::vector<std::string> ids;
    for (const auto& s : state.services)
        ids.push_back(s.id);
    return ids;
}

// Two notices wait for the chrome before it first asks for its state. They must arrive as one, and
// a second request must not send them again.
TEST(GetState, HandsOverTheNoticesOnceAndFillsTheChromeOnlyKeys)
{
    AppState state;
    state.settings.lock = "verifier-secret";
    CommandsFixture f(state, {"ombrix", "--safe-mode"});
    f.app.post_notice("One.");
    f.app.post_notice("Two.");

    auto first = answer_json(f.call("get_state"));
    f.settle();
    auto notices = f.events("notice");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].label, "chrome");
    EXPECT_EQ(notices[0].payload, R"("One. Two.")");
    EXPECT_EQ(first["platform"], "windows");
    EXPECT_EQ(first["safeMode"], true);
    EXPECT_EQ(first["codesigned"], false);
    EXPECT_EQ(first["appmenuOffer"], false);
    // The verifier never leaves the core.
    EXPECT_EQ(first["settings"]["lock"], LOCK_MARKER);
    // The marker went into the copy for the chrome; the stored value must be unchanged.
    EXPECT_EQ(f.state().settings.lock, std::optional<std::string>("verifier-secret"));

    (void)f.call("get_state");
    f.settle();
    // Still the one event from before: the second get_state found nothing to hand over.
    EXPECT_EQ(f.events("notice").size(), 1u);
    // Ready now: a new notice goes out at once.
    f.app.post_notice("Three.");
    f.settle();
    EXPECT_EQ(f.events("notice").size(), 2u);
}

TEST(GetState, LeavesTheLockKeyOutWhenNoPasswordIsSet)
{
    CommandsFixture f;
    auto state = answer_json(f.call("get_state"));
    // The null default is given back for a missing key, so the lookup works without asking first
    // whether the key is there.
    EXPECT_TRUE(state["settings"].value("lock", json::Value()).is_null());
    EXPECT_EQ(state["safeMode"], false);
}

TEST(GetState, SaysWhetherThePageCanBeCutAroundAToast)
{
    for (bool possible : {true, false}) {
        CommandsFixture f;
        // Set before the call, because get_state asks the platform for the feature each time it
        // answers.
        f.system.web_engine().set_feature(platform::WebViewFeature::cut_out, possible);
        auto state = answer_json(f.call("get_state"));
        EXPECT_EQ(state["cutOut"], possible) << possible;
        // Added beside the state, never in place of any of it.
        EXPECT_TRUE(state.contains("services"));
        EXPECT_EQ(state["platform"], "windows");
    }
    // An empty object gets the key without a comma, and one with content gets a comma first; both
    // stay valid JSON.
    EXPECT_EQ(with_cut_out("{}", false), R"({"cutOut":false})");
    EXPECT_EQ(with_cut_out(R"({"a":1})", true), R"({"a":1,"cutOut":true})");
}

TEST(GetRuntime, AnswersOneStatusPerServiceInServiceOrder)
{
    AppState state;
    // Not in alphabetical order, so sorting by id would show up as a failure.
    state.services = {test_service("b"), test_service("a")};
    CommandsFixture f(state);
    {
        // The lock ends with this block, since get_runtime takes it as well.
        auto guard = f.shared->lock();
        f.shared->runtime("a").unread = 3;
        f.shared->runtime("a").favicon = "data:image/png;base64,AA";
    }
    auto runtime = answer_json(f.call("get_runtime"));
    ASSERT_EQ(runtime.size(), 2u);
    EXPECT_EQ(runtime[0]["id"], "b");
    // Nothing was set for b, so it is answered as a hibernated service with a null favicon instead
    // of being left out.
    EXPECT_EQ(runtime[0]["status"], "hibernated");
    EXPECT_TRUE(runtime[0]["favicon"].is_null());
    EXPECT_EQ(runtime[1]["unread"], 3);
    EXPECT_EQ(runtime[1]["favicon"], "data:image/png;base64,AA");
    auto guard = f.shared->lock();
    // The test itself made no live record for b, yet one is there after the call.
    EXPECT_TRUE(f.shared->runtimes.contains("b"));
}

TEST(GetRuntime, TheNextStatusOfEachServiceCarriesItsFaviconAgain)
{
    AppState state;
    state.services = {test_service("a")};
    CommandsFixture f(state);
    // Sets the same favicon each time and returns the record by value, so the lock is already
    // released when the status is sent.
    auto copy = [&] {
        auto guard = f.shared->lock();
        auto& record = f.shared->runtime("a");
        record.favicon = "data:image/png;base64,AA";
        return record;
    };
    emit_service_status(f.app, copy());
    // Same favicon as just sent, so this status leaves the key out. get_runtime then clears the
    // note of what was sent, and the third status carries it again.
    emit_service_status(f.app, copy());
    (void)f.call("get_runtime");
    emit_service_status(f.app, copy());
    f.settle();
    auto sent = f.events("runtime");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(nlohmann::json::parse(sent[0].payload).contains("favicon"));
    EXPECT_FALSE(nlohmann::json::parse(sent[1].payload).contains("favicon"));
    EXPECT_EQ(nlohmann::json::parse(sent[2].payload)["favicon"], "data:image/png;base64,AA");
}

// The answer is a pair of service id and address, with null for the id when the request names no
// service. Each request can be taken once.
TEST(TakeOpenRequest, EmptiesTheSlot)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("take_open_request"), Answer("null"));
    f.app.open_request_slot.put({std::nullopt, "https://example.com/"});
    EXPECT_EQ(f.call("take_open_request"), Answer(R"([null,"https://example.com/"])"));
    EXPECT_EQ(f.call("take_open_request"), Answer("null"));
    f.app.open_request_slot.put({"s1", "https://mail.example.com/x"});
    EXPECT_EQ(f.call("take_open_request"), Answer(R"(["s1","https://mail.example.com/x"])"));
}

// The arguments need tidying throughout: spaces around name and address, a workspace named twice
// and an unknown key. The stored service must show the tidied values, and the answer must match
// what was stored.
TEST(AddService, StoresTheNewServiceWithItsDefaultsAndAsksForASave)
{
    AppState state;
    state.settings.dark_pages_for_new = true;
    CommandsFixture f(state);
    auto answer = answer_json(f.call(
        "add_service",
        R"({"service":{"recipeId":"gmail","name":"  Mail  ","url":" https://mail.google.com ","workspaceIds":["w","w"],"foo":1}})"));
    EXPECT_EQ(f.saves->waiting(), 1u);
    auto stored = f.state().services;
    ASSERT_EQ(stored.size(), 1u);
    const Service& s = stored[0];
    EXPECT_EQ(answer, json::parse(service_to_json(s)).value());
    // The length of a UUID as text: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(s.id.size(), 36u);
    EXPECT_EQ(s.name, "Mail");
    EXPECT_EQ(s.url, "https://mail.google.com/");
    EXPECT_EQ(s.workspace_ids, std::vector<std::string>{"w"});
    EXPECT_FALSE(s.is_private);
    EXPECT_EQ(s.zoom, 1.0);
    // Comes from the setting for new services, not from the arguments.
    EXPECT_TRUE(s.dark_pages);
    EXPECT_EQ(s.media, Permission::ask);
    EXPECT_FALSE(s.brand.has_value());
    // No brand was given, so the key is missing from the answer; the next test gives null and
    // expects null back.
    EXPECT_FALSE(answer.contains("brand"));
    EXPECT_FALSE(answer.contains("foo"));
}

// A brand that is null and a brand that is absent are two different things, and storing the
// service must not turn one into the other.
TEST(AddService, KeepsANullBrandAsNull)
{
    CommandsFixture f;
    auto answer =
        answer_json(f.call("add_service", R"({"service":{"recipeId":"r","name":"n","url":"https://a.example","brand":null}})"));
    ASSERT_TRUE(answer.contains("brand"));
    EXPECT_TRUE(answer["brand"].is_null());
}

// One address with a scheme other than http or https, and one name that is empty once its space is
// trimmed. The texts are compared word for word, since they reach the caller unchanged.
TEST(AddService, RefusesWithTheValidatorsMessageAndStoresNothing)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("add_service", R"({"service":{"recipeId":"r","name":"n","url":"ftp://files.example"}})"),
              Answer(std::unexpected(std::string("Only http(s) URLs are supported"))));
    EXPECT_EQ(f.call("add_service", R"({"service":{"recipeId":"r","name":" ","url":"https://a.example"}})"),
              Answer(std::unexpected(std::string("Name can\u2019t be empty"))));
    EXPECT_TRUE(f.state().services.empty());
    // A refused service must not cause a save either.
    EXPECT_EQ(f.saves->waiting(), 0u);
}

// Holding a twice leaves one entry, and the unknown id ghost is ignored. Releasing a then leaves b
// alone.
TEST(HoldRemoval, HoldsAnExistingServiceOnce)
{
    AppState state;
    state.services = {test_service("a"), test_service("b")};
    CommandsFixture f(state);
    (void)f.call("hold_removal", R"({"id":"a","on":true})");
    (void)f.call("hold_removal", R"({"id":"a","on":true})");
    (void)f.call("hold_removal", R"({"id":"ghost","on":true})");
    (void)f.call("hold_removal", R"({"id":"b","on":true})");
    {
        // Scoped, because the next hold_removal needs the lock.
        auto guard = f.shared->lock();
        EXPECT_EQ(f.shared->held_removals, (std::vector<std::string>{"a", "b"}));
    }
    EXPECT_EQ(f.call("hold_removal", R"({"id":"a","on":false})"), Answer("null"));
    auto guard = f.shared->lock();
    EXPECT_EQ(f.shared->held_removals, std::vector<std::string>{"b"});
}

TEST(ReorderServices, PutsTheNamedFirstAndKeepsTheRestInOrder)
{
    struct Case {
        const char* ids;
        std::vector<std::string> expected;
    };
    // In the last case ghost uses up place 0 without matching a service, d takes place 1 from its
    // first mention and b place 3. The unnamed a and c share the highest place and keep their
    // present order, which gives d, b, a, c.
    const Case cases[] = {
        {R"(["c","a"])", {"c", "a", "b", "d"}},
        {R"([])", {"a", "b", "c", "d"}},
        {R"(["ghost","d","d","b"])", {"d", "b", "a", "c"}},
    };
    for (const auto& c : cases) {
        AppState state;
        state.services = {test_service("a"), test_service("b"), test_service("c"), test_service("d")};
        CommandsFixture f(state);
        EXPECT_EQ(f.call("reorder_services", std::string(R"({"ids":)") + c.ids + "}"), Answer("null"));
        EXPECT_EQ(service_ids(f.state()), c.expected) << c.ids;
        // True for the empty list as well: the command saves and refreshes titles without
        // comparing the orders.
        EXPECT_EQ(f.saves->waiting(), 1u);
        EXPECT_EQ(f.title_refreshes, 1);
    }
}

TEST(SetSidebar, StoresTheRepairedOrderAndAsksTheChromeToRefresh)
{
    AppState state;
    // x and y belong to the workspace w and other does not, so the repair has something to drop
    // and something to add.
    state.services = {test_service("x", {"w"}), test_service("other"), test_service("y", {"w"})};
    state.workspaces = {test_workspace("w")};
    CommandsFixture f(state);
    EXPECT_EQ(f.call("set_sidebar", R"({"workspace":"w","order":["y","other","y"]})"), Answer("null"));
    // The second y and the foreign service are gone, and x, which the list left out, follows at
    // the end.
    EXPECT_EQ(f.state().workspaces[0].order, (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(f.saves->waiting(), 1u);
    EXPECT_EQ(f.title_refreshes, 1);
    f.settle();
    auto navigate = f.events("navigate");
    ASSERT_EQ(navigate.size(), 1u);
    EXPECT_EQ(navigate[0].payload, R"({"kind":"refresh"})");

    // An empty order is kept empty; the repair does not fill it with the services of the
    // workspace.
    EXPECT_EQ(f.call("set_sidebar", R"({"workspace":"w","order":[]})"), Answer("null"));
    EXPECT_TRUE(f.state().workspaces[0].order.empty());
}

// Tried once with a workspace of another id and once with none at all. Both are refused with the
// same text.
TEST(SetSidebar, RefusesAnUnknownWorkspaceAndChangesNothing)
{
    AppState state;
    state.workspaces = {test_workspace("w", {})};
    CommandsFixture f(state);
    EXPECT_EQ(f.call("set_sidebar", R"({"workspace":"nope","order":["a"]})"),
              Answer(std::unexpected(std::string("unknown workspace"))));
    CommandsFixture empty;
    EXPECT_EQ(empty.call("set_sidebar", R"({"workspace":"w","order":[]})"),
              Answer(std::unexpected(std::string("unknown workspace"))));
    EXPECT_EQ(f.saves->waiting(), 0u);
    // Settled before looking, so that an event still under way would be found.
    f.settle();
    EXPECT_TRUE(f.events("navigate").empty());
}

// Clearing the note is a change to the saved state, so it needs a save, or the note would be back
// after a restart.
TEST(DismissRestored, ClearsTheNoteAndSaves)
{
    AppState state;
    state.restored_from = "state-2024-01-02.json";
    CommandsFixture f(state);
    EXPECT_EQ(f.call("dismiss_restored"), Answer("null"));
    EXPECT_FALSE(f.state().restored_from.has_value());
    EXPECT_EQ(f.saves->waiting(), 1u);
}

} // namespace
} // namespace ombrix::commands
