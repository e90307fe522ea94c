/*
 * Drives show_active_service and set_stage_layout on a simulated platform, then checks the state
 * the views ended in and the calls they received. A pass is asked for first and applied when the
 * simulated loop runs, so layout() and show() each end by running it; a test that wants two passes
 * waiting calls show_active_service itself. The StageLayout tests at the end create no view: they
 * check the stored insets, the layout generation and which pages are told.
 */
#include "services/stage.h"

#include "services/services_test_fixture.h"
#include "services/stage_layout.h"
#include "services/wake.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;

// Two loaded, settled services whose views exist, hidden, in a window of 1280 by 800 logical pixels.
class Stage : public ::testing::Test {
protected:
    // Each view is created hidden and its record says shown_state 0, so the first pass starts from
    // a record that agrees with the view. Both records are settled, because a view that is not
    // settled is kept off the stage.
    Stage() : f(state_with_services({"a", "b"}))
    {
        auto main = f.system.sim_window("main");
        EXPECT_TRUE(main->set_size({1280, 800}));
        for (const std::string id : {"a", "b"}) {
            EXPECT_TRUE(f.system.create_webview(*main, {.label = "svc-" + id, .url = "https://x/", .visible = false}));
            f.with_record(id, [](ServiceRuntime& r) {
                r.status = ViewState::ready;
                r.settled = true;
                r.shown_state = 0;
            });
        }
    }

    void layout(LayoutRequest request = {240, 8, 8, 8, 8, {}})
    {
        // The layout's own pass comes first; the calls below are those of later passes.
        set_stage_layout(f.app, request, std::nullopt);
        f.system.sim_loop().run_pending();
    }
    // The active service is set before the pass is asked for, since the pass takes its target from
    // there; running the loop then applies it.
    void show(const std::string& active, bool focus)
    {
        f.shared->state.active_service = active;
        show_active_service(f.app, focus);
        f.system.sim_loop().run_pending();
    }
    std::shared_ptr<platform::sim::SimWebView> view(const std::string& id) { return f.system.sim_webview("svc-" + id); }
    int calls(const std::string& id, std::string_view call)
    {
        auto all = f.system.web_engine().calls_of("svc-" + id);
        return static_cast<int>(std::ranges::count_if(all, [&](const auto& c) { return c.call == call; }));
    }
    ServiceRuntime record(const std::string& id)
    {
        auto guard = f.shared->lock();
        return f.shared->runtimes.at(id);
    }

    ServicesFixture f;
};

TEST_F(Stage, NoServiceViewIsShownBeforeTheFirstLayout)
{
    show("a", true);
    EXPECT_FALSE(view("a")->visible());
    EXPECT_EQ(calls("a", "show"), 0);
    // No second show() follows: the pass that the layout itself asks for must pick up the service
    // made active earlier.
    layout();
    EXPECT_TRUE(view("a")->visible()) << "the layout puts the active view on the stage";
    // 1280 - 240 - 8 = 1032 wide and 800 - 8 - 8 = 784 high.
    EXPECT_EQ(view("a")->options().bounds, (platform::LogicalRect{240, 8, 1032, 784}));
}

TEST_F(Stage, SwitchingHidesTheOldViewAndShowsPlacesAndFocusesTheNew)
{
    layout();
    show("a", true);
    ASSERT_TRUE(view("a")->visible());
    auto before = f.system.clock().monotonic();
    f.system.sim_clock().advance(5s);
    show("b", true);
    EXPECT_FALSE(view("a")->visible());
    EXPECT_EQ(view("a")->memory_target(), platform::MemoryTarget::low);
    // A missing time falls back to before, and before > before is false, so the check also fails
    // when no time was recorded.
    EXPECT_GT(record("a").background_time.value_or(before), before);
    EXPECT_EQ(record("a").shown_state, 0);
    EXPECT_TRUE(view("b")->visible());
    EXPECT_TRUE(view("b")->focused());
    EXPECT_EQ(view("b")->memory_target(), platform::MemoryTarget::normal);
    EXPECT_EQ(view("b")->options().bounds, (platform::LogicalRect{240, 8, 1032, 784}));
    EXPECT_EQ(record("b").shown_state, 1);
    EXPECT_TRUE(shown_at(f.app, "b"));
}

TEST_F(Stage, ReapplyingPlacesAndFocusesAgainWithoutASecondShow)
{
    layout();
    show("a", false);
    EXPECT_EQ(calls("a", "show"), 1);
    EXPECT_FALSE(view("a")->focused()) << "no focus was asked for";
    int placed = calls("a", "set_bounds");
    show("a", true);
    EXPECT_EQ(calls("a", "show"), 1);
    EXPECT_EQ(calls("a", "set_bounds"), placed + 1);
    EXPECT_TRUE(view("a")->focused());
}

TEST_F(Stage, AnOvertakenPassChangesNothing)
{
    layout();
    f.shared->state.active_service = "a";
    show_active_service(f.app, true); // decided, not yet applied
    f.shared->state.active_service = "b";
    show_active_service(f.app, true);
    f.system.sim_loop().run_pending();
    EXPECT_EQ(calls("a", "show"), 0) << "the first pass was overtaken before the main thread applied it";
    EXPECT_FALSE(view("a")->visible());
    EXPECT_EQ(calls("b", "show"), 1);
    EXPECT_TRUE(view("b")->visible());
}

TEST_F(Stage, AnUnsettledViewLeavesTheStageEmptyAndTheChromeFocused)
{
    layout();
    show("a", true);
    // Service b keeps its view and its record; only the settled flag is taken away, and that alone
    // must keep it hidden while a still leaves the stage.
    f.with_record("b", [](ServiceRuntime& r) { r.settled = false; });
    show("b", true);
    EXPECT_FALSE(view("a")->visible());
    EXPECT_FALSE(view("b")->visible());
    EXPECT_EQ(calls("b", "show"), 0);
    EXPECT_TRUE(f.system.sim_webview("chrome")->focused());
}

TEST_F(Stage, AViewWithoutARecordIsLeftAlone)
{
    layout();
    auto main = f.system.window("main");
    ASSERT_TRUE(f.system.create_webview(*main, {.label = "svc-c", .url = "https://c/", .visible = false}));
    f.shared->state.services.push_back(f.shared->state.services.front());
    f.shared->state.services.back().id = "c";
    show("c", true);
    EXPECT_TRUE(f.system.web_engine().calls_of("svc-c").size() <= 1) << "only its creation";
    EXPECT_FALSE(f.system.sim_webview("svc-c")->visible());
}

TEST_F(Stage, AMinimisedWindowShowsAndHidesButDoesNotMove)
{
    layout();
    // A size of 0 by 0 is how the simulated window appears minimised. The set_bounds count below
    // also covers the earlier layout(), so neither pass may have placed the view.
    ASSERT_TRUE(f.system.sim_window("main")->set_size({0, 0}));
    show("a", false);
    EXPECT_TRUE(view("a")->visible());
    EXPECT_EQ(calls("a", "set_bounds"), 0);
}

#ifndef NDEBUG
// Only a build with its checks on can tell: without them the reversed order deadlocks instead.
TEST_F(Stage, AStagePassAskedForUnderTheStateLockStopsTheProgram)
{
    layout();
    // The statement runs in a child process, so the lock taken there is not held in this one, and
    // the text is matched against what the child wrote to stderr.
    EXPECT_DEATH(
        {
            auto guard = f.shared->lock();
            show_active_service(f.app, false);
        },
        "state lock held");
}
#endif

// A request gives the cut-out's left edge, while the record stores its distance from the right
// edge: 1280 - 10 - 300 = 970. For the wide one 1280 - 1000 - 300 = -20, which is held at 0.
// Without a width the distance cannot be worked out, so all four previous values stay; a request
// without a cut-out clears them instead.
TEST(StageLayout, TheRecordKeepsTheCutOutAnchoredToTheRightEdge)
{
    struct Case {
        const char* name;
        LayoutRequest request;
        std::optional<double> width;
        StageInsets previous;
        StageInsets want;
    };
    StageInsets previous{.hole_right = 5, .hole_y = 6, .hole_width = 7, .hole_height = 8};
    const Case cases[] = {
        {"a cut-out in a 1280 window", {240, 8, 8, 8, 8, {10, 20, 300, 40}}, 1280, {},
         {240, 8, 8, 8, 8, 970, 20, 300, 40, 1.25}},
        {"a cut-out wider than the window", {0, 0, 0, 0, 0, {1000, 0, 300, 40}}, 1280, {},
         {0, 0, 0, 0, 0, 0, 0, 300, 40, 1.25}},
        {"an unknown width keeps the last cut-out", {0, 0, 0, 0, 0, {10, 20, 300, 40}}, std::nullopt, previous,
         {0, 0, 0, 0, 0, 5, 6, 7, 8, 1.25}},
        {"no cut-out", {1, 2, 3, 4, 5, {}}, 1280, previous, {1, 2, 3, 4, 5, 0, 0, 0, 0, 1.25}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stage_record(c.request, c.width, c.previous, 1.25), c.want) << c.name;
}

TEST(StageLayout, EachLayoutRaisesTheGenerationAndTellsThePagesWhoseOffsetMoved)
{
    ServicesFixture f(state_with_services({"a", "b"}));
    ASSERT_TRUE(f.system.sim_window("main")->set_size({1280, 800}));
    f.with_record("a", [](ServiceRuntime&) {});
    f.with_record("b", [](ServiceRuntime&) {});
    std::vector<std::string> told;
    service_views_record(f.app).update_pill = [&](App&, const std::string& id, bool, bool) { told.push_back(id); };
    set_stage_layout(f.app, {240, 8, 8, 8, 8, {10, 20, 300, 40}}, std::nullopt);
    EXPECT_EQ(told, (std::vector<std::string>{"a", "b"}));
    told.clear();
    // Top goes from 8 to 0 but left stays 240 and right stays 8, so no page is told.
    set_stage_layout(f.app, {240, 0, 8, 0, 0, {}}, 240);
    EXPECT_TRUE(told.empty()) << "the same left and right";
    auto guard = f.shared->lock();
    EXPECT_EQ(f.shared->layout_generation, 2U);
    EXPECT_EQ(f.shared->stage, f.shared->placed_stage);
    EXPECT_EQ(f.shared->stage.top, 0);
}

} // namespace
} // namespace ombrix
