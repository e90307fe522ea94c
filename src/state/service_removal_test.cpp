/*
 * Removes svc-1 from a state that names it in several places and checks both what goes and what
 * must stay. A second test covers an id already waiting for deletion, an unknown id and a repeated
 * removal. The call changes the state in place, so each case starts from a fresh naming_svc_1.
 */
#include "state/service_removal.h"

#include "state/state_files_test_support.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace state_files_testing;
using Ids = std::vector<std::string>;

// Three services, two workspaces and an extension that all name svc-1.
AppState naming_svc_1()
{
    AppState state = state_with_services(3);
    Workspace home;
    home.id = "home";
    // svc-1 stands here twice, so a removal that stopped at the first match would fail the test.
    home.order = {"svc-1", "svc-0", "svc-1"};
    Workspace work;
    work.id = "work";
    work.order = {"svc-2"};
    state.workspaces = {home, work};
    Extension extension;
    extension.id = "ext";
    extension.reinstall = {"svc-0", "svc-1"};
    state.settings.extensions = {extension};
    state.active_workspace = "home";
    state.active_service = "svc-1";
    // An earlier entry shows that the new id is appended and does not replace what already waits.
    state.pending_deletes = {"old"};
    return state;
}

TEST(ServiceRemoval, TheServiceLeavesEveryListAndItsDataWaitsForTheNextStart)
{
    AppState state = naming_svc_1();
    Ids held = {"svc-1", "svc-2", "svc-1"};
    EXPECT_TRUE(remove_service_from_state(state, held, "svc-1"));

    Ids ids;
    for (const auto& s : state.services)
        ids.push_back(s.id);
    EXPECT_EQ(ids, (Ids{"svc-0", "svc-2"}));
    EXPECT_EQ(held, Ids{"svc-2"}) << "every hold of it goes";
    EXPECT_EQ(state.workspaces[0].order, Ids{"svc-0"});
    EXPECT_EQ(state.workspaces[1].order, Ids{"svc-2"});
    EXPECT_EQ(state.settings.extensions[0].reinstall, Ids{"svc-0"});
    EXPECT_EQ(state.active_service, std::nullopt);
    EXPECT_EQ(state.active_workspace, "home");
    EXPECT_EQ(state.pending_deletes, (Ids{"old", "svc-1"}));
}

TEST(ServiceRemoval, RepeatsAndUnknownIds)
{
    struct Case {
        const char* name;
        std::string id;
        Ids pending_before;
        bool existed;
        Ids pending_after;
    };
    // In the first case the record exists but its id is already queued, so the answer is true and
    // the list keeps one entry. In the second nothing is queued, yet held still ends up empty,
    // because clearing it does not depend on a record.
    const Case cases[] = {
        {"listed already", "svc-1", {"svc-1"}, true, {"svc-1"}},
        {"no such service", "gone", {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state = naming_svc_1();
        state.pending_deletes = c.pending_before;
        Ids held = {c.id};
        EXPECT_EQ(remove_service_from_state(state, held, c.id), c.existed);
        EXPECT_EQ(state.pending_deletes, c.pending_after);
        EXPECT_EQ(held, Ids{});
    }

    AppState state = naming_svc_1();
    Ids held;
    ASSERT_TRUE(remove_service_from_state(state, held, "svc-1"));
    // The repeated call must leave the whole state equal to this copy, so the id is not queued
    // again either.
    const AppState once = state;
    EXPECT_FALSE(remove_service_from_state(state, held, "svc-1")) << "a second commit finds nothing";
    EXPECT_EQ(state, once);
}

} // namespace
} // namespace ombrix
