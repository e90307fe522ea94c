/*
 * Checks the toolbar state from its inputs to the message a page receives. The table test and the
 * label test are pure: they pass PillInputs through pill_state and pill_json and look at single
 * keys. The last test runs update_pill on a simulated app and reads the page's messages back, so
 * it also covers what is read from the shared state.
 */
#include "services/pill.h"

#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace ombrix {
namespace {

using testing::ServicesFixture;
using testing::state_with_services;

constexpr double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();
constexpr double INFINITE = std::numeric_limits<double>::infinity();

// A case starts from default inputs, changes them with `set` and lists just the keys it cares
// about, so other keys can change without breaking it.
struct PillCase {
    const char* what;
    std::function<void(PillInputs&)> set;
    json::Value expected; // the keys that the case is about
};

TEST(PillStates, CarryTheRecordsValuesAndTheLabelsTheyNeed)
{
    // 1.125 is exact in binary, so 112.5 per cent is a true half and tests the rounding to 113. A
    // left inset of 300 against a right one of 0 expects a dx of -150, half the inset.
    const std::vector<PillCase> cases = {
        {"zoom 1.25", [](PillInputs& i) { i.zoom = 1.25; }, {{"zoom", 1.25}, {"zoomLabel", "Zoom 125%, reset"}}},
        {"zoom halves go up", [](PillInputs& i) { i.zoom = 1.125; }, {{"zoomLabel", "Zoom 113%, reset"}}},
        {"zoom not a number", [](PillInputs& i) { i.zoom = NOT_A_NUMBER; },
         {{"zoom", nullptr}, {"zoomLabel", "Zoom 0%, reset"}}},
        {"zoom infinite", [](PillInputs& i) { i.zoom = INFINITE; }, {{"zoom", nullptr}, {"zoomLabel", "Zoom 0%, reset"}}},
        {"insets 300 and 0", [](PillInputs& i) { i.stage_left = 300; }, {{"dx", -150.0}}},
        {"insets not finite", [](PillInputs& i) { i.stage_left = INFINITE; }, {{"dx", nullptr}}},
        {"navBar off, the rest still filled",
         [](PillInputs& i) {
             // The back and no-calls flags are set while the bar is off, to show that they are not
             // blanked along with it.
             i.nav_bar = false;
             i.can_back = true;
             i.no_calls = true;
         },
         {{"on", false}, {"back", true}, {"fwd", false}, {"nocalls", true}, {"zoomLabel", "Zoom 100%, reset"}}},
        {"away", [](PillInputs& i) { i.away = Away{"x.other.net", "x.other.net", true}; },
         {{"away", {{"host", "x.other.net"}, {"full", "x.other.net"}, {"http", true}}}}},
        {"at home", [](PillInputs&) {}, {{"away", nullptr}, {"flash", false}, {"intro", false}}},
    };
    for (const auto& c : cases) {
        PillInputs inputs;
        c.set(inputs);
        json::Value state = pill_json(pill_state(inputs, false, false));
        for (const auto& [key, value] : c.expected.items())
            EXPECT_EQ(state.at(key), value) << c.what << ": " << key;
    }
}

TEST(PillState, LabelsComeFromTheNativeStrings)
{
    json::Value state = pill_json(pill_state({}, true, true));
    EXPECT_EQ(state.at("t"), (json::Value{{"back", "Back"},
                                          {"fwd", "Forward"},
                                          {"reload", "Reload"},
                                          {"home", "Home"},
                                          {"zoom", "Reset zoom"},
                                          {"downloads", "Downloads"},
                                          {"browser", "Open in browser"},
                                          {"nav", "Page navigation"}}));
    EXPECT_EQ(state.at("flash"), true);
    EXPECT_EQ(state.at("intro"), true);
}

TEST(UpdatePill, SendsTheStateToTheServicesViewOnlyWhileViewRecordAndServiceExist)
{
    ServicesFixture f(state_with_services({"a"}));
    auto window = f.system.window("main");
    ASSERT_TRUE(window);
    ASSERT_TRUE(f.system.create_webview(*window, {.label = "svc-a", .url = "https://a.example.com/"}));
    // Runs the queued loop work before looking, and returns the whole list of messages so far, not
    // just the new ones.
    auto calls = [&] {
        f.system.sim_loop().run_pending();
        return f.system.sim_webview("svc-a")->page_messages();
    };
    update_pill(f.app, "a", false, false);
    EXPECT_TRUE(calls().empty()) << "no live record";
    f.with_record("a", [](ServiceRuntime& r) { r.can_forward = true; });
    {
        // The guard ends with this block because update_pill must be called without the state
        // lock.
        auto guard = f.shared->lock();
        f.shared->state.settings.nav_bar = false;
        f.shared->stage.left = 40;
    }
    update_pill(f.app, "a", true, false);
    auto sent = calls();
    ASSERT_EQ(sent.size(), 1U);
    auto call = json::Value::parse(sent[0]);
    EXPECT_EQ(call.at("ombrix"), "__ombrixPill");
    ASSERT_EQ(call.at("args").size(), 1U);
    const auto& state = call.at("args")[0];
    EXPECT_EQ(state.at("on"), false);
    EXPECT_EQ(state.at("fwd"), true);
    EXPECT_EQ(state.at("flash"), true);
    // Half of the left inset of 40, negative as in the table above.
    EXPECT_EQ(state.at("dx"), -20.0);
    {
        auto guard = f.shared->lock();
        f.shared->state.services.clear();
    }
    update_pill(f.app, "a", false, false);
    // The one message is the earlier one; a second would mean that the removed service was still
    // served.
    EXPECT_EQ(calls().size(), 1U) << "the service is gone";
}

} // namespace
} // namespace ombrix
