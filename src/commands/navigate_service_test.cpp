/*
 * Checks the navigation command against a fake set of views that records what it was asked and can
 * be told to fail. A table of JSON arguments covers the actions and their refusals, comparing both
 * the answer and the ordered list of view calls. Separate tests cover what the table cannot
 * express: a locked app, a request that cannot be posted, and a view whose service is missing from
 * the state.
 */
#include "commands/navigate_service.h"

#include "commands/commands_test_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;
using testing::test_service;

// Records what the command asked of the views.
class FakeViews final : public ServiceViewNavigation {
public:
    // Ids that count as having a view. It is set apart from the app state, so a test can have a
    // service without a view, or a view without a service.
    std::set<std::string, std::less<>> loaded;
    // Kept in call order, which lets a test prove that the mark comes before the navigation. Calls
    // to has_view are not recorded.
    std::vector<std::string> calls;
    // When set, back, forward and load fail with this text; marking has no result and is
    // unaffected.
    std::optional<std::string> post_failure;

    bool has_view(std::string_view id) override { return loaded.contains(id); }
    void mark_app_navigation(std::string_view id) override { calls.push_back("mark " + std::string(id)); }
    std::expected<void, std::string> go_back(std::string_view id) override { return record("back " + std::string(id)); }
    std::expected<void, std::string> go_forward(std::string_view id) override
    {
        return record("forward " + std::string(id));
    }
    std::expected<void, std::string> load(std::string_view id, const Url& address) override
    {
        return record("load " + std::string(id) + " " + address.href());
    }

private:
    // Records the call before deciding on failure, so a request that fails still shows up in the
    // list.
    std::expected<void, std::string> record(std::string call)
    {
        calls.push_back(std::move(call));
        if (post_failure)
            return std::unexpected(*post_failure);
        return {};
    }
};

// One row of the table. The name appears only in failure messages, and an empty call list means
// the command must not have marked or moved a view.
struct NavCase {
    const char* name;
    const char* args;
    const char* error; // null: answered null
    std::vector<std::string> calls;
};

// Builds one service for each situation the table needs; only "act" is active.
AppState nav_state()
{
    AppState state;
    // The catalogue's "slack" recipe links the hosts "*.slack.com".
    Service active = test_service("act", {}, "https://mail.example.com/inbox");
    // Loaded but not active: "open" is refused for it, while "url" passes for /room/1 on its own
    // origin and fails for port 444, since the port is part of the origin.
    Service other = test_service("other", {}, "https://chat.example.org/");
    Service off = test_service("off", {}, "https://off.example.net/");
    off.enabled = false;
    // Its own origin is app.slack.com, so acme.slack.com can pass only through the recipe's link
    // hosts. The table expects plain http, port 8443 and the bare slack.com to fail there.
    Service slack = test_service("s", {}, "https://app.slack.com/client");
    slack.recipe_id = "slack";
    // Makes "home" fail at parsing. The mark is already made by then, so that row expects "mark
    // broken" and no load.
    Service broken = test_service("broken", {}, "not an address");
    // Present in the state but left out of the loaded views, for the rows that run without a view.
    Service asleep = test_service("asleep");
    state.services = {active, other, off, slack, broken, asleep};
    state.active_service = "act";
    return state;
}

// Runs the rows through the registered command name, so argument reading is covered too. The
// "open" row with blanks around its address expects the load to carry the address without them.
TEST(NavigateService, FollowsTheActionTable)
{
    const NavCase cases[] = {
        {"back without a view does nothing", R"({"id":"asleep","action":"back"})", nullptr, {}},
        {"an unknown action without a view does nothing", R"({"id":"asleep","action":"Back"})", nullptr, {}},
        {"open without a view", R"({"id":"asleep","action":"open","url":"https://a.example"})", "not loaded", {}},
        {"url without a view", R"({"id":"asleep","action":"url"})", "not loaded", {}},
        {"back", R"({"id":"other","action":"back"})", nullptr, {"mark other", "back other"}},
        {"forward", R"({"id":"other","action":"forward"})", nullptr, {"mark other", "forward other"}},
        {"home", R"({"id":"other","action":"home"})", nullptr, {"mark other", "load other https://chat.example.org/"}},
        {"home of an address that does not parse", R"({"id":"broken","action":"home"})", "invalid address",
         {"mark broken"}},
        {"a misspelt action", R"({"id":"other","action":"Back"})", "unknown action", {}},
        {"open on screen", R"({"id":"act","action":"open","url":" https://elsewhere.example/x "})", nullptr,
         {"mark act", "load act https://elsewhere.example/x"}},
        {"open without an address", R"({"id":"act","action":"open"})", "not a web address", {}},
        {"open of another scheme", R"({"id":"act","action":"open","url":"ftp://files.example/"})", "not a web address",
         {}},
        {"open with a user name", R"({"id":"act","action":"open","url":"https://me@a.example/"})",
         "not a web address", {}},
        {"open of a loaded service that is not active", R"({"id":"other","action":"open","url":"https://a.example"})",
         "that service is not on screen", {}},
        {"open of a disabled service", R"({"id":"off","action":"open","url":"https://a.example"})",
         "that service is not on screen", {}},
        {"url on the service's own origin, off screen",
         R"({"id":"other","action":"url","url":"https://chat.example.org/room/1"})", nullptr,
         {"mark other", "load other https://chat.example.org/room/1"}},
        {"url on another site", R"({"id":"other","action":"url","url":"https://evil.example/"})",
         "that address is not on this service\u2019s site", {}},
        {"url on another port", R"({"id":"other","action":"url","url":"https://chat.example.org:444/"})",
         "that address is not on this service\u2019s site", {}},
        {"url on a link host of the recipe", R"({"id":"s","action":"url","url":"https://acme.slack.com/archives"})",
         nullptr, {"mark s", "load s https://acme.slack.com/archives"}},
        {"url on a link host over http", R"({"id":"s","action":"url","url":"http://acme.slack.com/archives"})",
         "that address is not on this service\u2019s site", {}},
        {"url on a link host with an explicit port", R"({"id":"s","action":"url","url":"https://acme.slack.com:8443/"})",
         "that address is not on this service\u2019s site", {}},
        {"url on the bare domain of a wildcard host", R"({"id":"s","action":"url","url":"https://slack.com/"})",
         "that address is not on this service\u2019s site", {}},
    };
    for (const auto& c : cases) {
        // A new fixture and new views for each row keep recorded calls from leaking into the next
        // one.
        CommandsFixture f(nav_state());
        auto views = std::make_shared<FakeViews>();
        views->loaded = {"act", "other", "off", "s", "broken"};
        f.areas.views = views;
        auto answer = f.call("navigate_service", c.args);
        // Success is the JSON text null, not an empty answer; a refusal must match its text
        // exactly.
        if (c.error)
            EXPECT_EQ(answer, Answer(std::unexpected(std::string(c.error)))) << c.name;
        else
            EXPECT_EQ(answer, Answer("null")) << c.name;
        EXPECT_EQ(views->calls, c.calls) << c.name;
        // Navigating must leave nothing waiting to be saved, whether it was accepted or refused.
        EXPECT_EQ(f.saves->waiting(), 0u) << c.name;
    }
}

// The service is active, enabled and loaded, so the locked flag alone can cause the refusal. It
// shares its text with a service that is off screen.
TEST(NavigateService, OpenIsRefusedWhileLocked)
{
    CommandsFixture f(nav_state());
    auto views = std::make_shared<FakeViews>();
    views->loaded = {"act"};
    f.areas.views = views;
    {
        // The scope ends the guard before the call, because the command takes this same lock in
        // service_on_screen.
        auto guard = f.shared->lock();
        f.shared->locked = true;
    }
    EXPECT_EQ(f.call("navigate_service", R"({"id":"act","action":"open","url":"https://a.example"})"),
              Answer(std::unexpected(std::string("that service is not on screen"))));
}

// "back" consults no service state, so the only possible error here is the one from the view,
// which must reach the answer unchanged.
TEST(NavigateService, AnswersTheFrameworksTextWhenTheRequestCannotBePosted)
{
    CommandsFixture f(nav_state());
    auto views = std::make_shared<FakeViews>();
    views->loaded = {"other"};
    views->post_failure = "the event loop is gone";
    f.areas.views = views;
    EXPECT_EQ(f.call("navigate_service", R"({"id":"other","action":"back"})"),
              Answer(std::unexpected(std::string("the event loop is gone"))));
}

// The view exists but the state has no such service, so the command gets past the view check and
// fails when it looks up the home address.
TEST(NavigateService, HomeOfAServiceThatWentAwayIsUnknown)
{
    CommandsFixture f;
    auto views = std::make_shared<FakeViews>();
    views->loaded = {"gone"};
    f.areas.views = views;
    EXPECT_EQ(f.call("navigate_service", R"({"id":"gone","action":"home"})"),
              Answer(std::unexpected(std::string("unknown service"))));
}

} // namespace
} // namespace ombrix::commands
