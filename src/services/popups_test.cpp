#include "services/popups.h"

#include "services/popup_gate.h"
#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix {
namespace {

using testing::ServicesFixture;
using testing::state_with_services;

struct PopupFixture : ServicesFixture {
    PopupFixture() : ServicesFixture(state_with_services({"a", "b"}))
    {
        auto guard = shared->lock();
        shared->state.active_service = "a";
    }

    ViewContext context(const std::string& id) { return {&app, id, parse_url("https://" + id + ".example.com/"), {}, false, "svc-" + id}; }

    void awake(const std::string& id)
    {
        with_record(id, [](ServiceRuntime& r) { r.status = ViewState::ready; });
    }
};

TEST(PopupRefusal, TheApplicationsFlagsDecide)
{
    struct Case {
        const char* what;
        std::function<void(Shared&)> set;
        const char* asking;
        std::optional<std::string_view> reason;
    };
    const Case cases[] = {
        {"on screen", [](Shared&) {}, "a", std::nullopt},
        {"locked", [](Shared& s) { s.locked = true; }, "a", GATE_LOCKED},
        {"panel over the service on screen", [](Shared& s) { s.overlay_covered = true; }, "a", GATE_PANEL},
        {"put away", [](Shared& s) { s.put_away_time = platform::Clock::Instant{}; }, "a", GATE_PUT_AWAY},
        {"another service", [](Shared&) {}, "b", GATE_NOT_ON_SCREEN},
        {"a second ago", [](Shared& s) { s.last_popup_at = platform::Clock::Instant{}; }, "a", GATE_TOO_SOON},
    };
    for (const auto& c : cases) {
        PopupFixture f;
        {
            auto guard = f.shared->lock();
            c.set(*f.shared);
            if (f.shared->last_popup_at)
                f.shared->last_popup_at = f.system.clock().monotonic();
        }
        EXPECT_EQ(popup_refusal(f.context(c.asking)), c.reason) << c.what;
        auto guard = f.shared->lock();
        // Only an allowed request moves the time of the last one.
        EXPECT_EQ(f.shared->last_popup_at == f.system.clock().monotonic(), !c.reason || c.reason == GATE_TOO_SOON)
            << c.what;
    }

    PopupFixture f;
    ASSERT_TRUE(f.system.window("main")->minimize());
    EXPECT_EQ(popup_refusal(f.context("a")), GATE_PUT_AWAY) << "a minimised window";
}

TEST(OpenPopup, ASleepingServiceIsRefusedBeforeTheGate)
{
    PopupFixture f;
    auto before = testing::process_log_lines().size();
    EXPECT_EQ(open_popup_window(f.context("a"), {"about:blank", true, std::nullopt}), nullptr);
    auto lines = testing::process_log_lines();
    ASSERT_GT(lines.size(), before);
    EXPECT_NE(lines.back().find("a: a popup was refused (asleep)"), std::string::npos) << lines.back();
    auto guard = f.shared->lock();
    EXPECT_FALSE(f.shared->last_popup_at.has_value());
}

TEST(OpenPopup, PopupsAreNumberedAcrossServicesAndForgottenWhenClosed)
{
    PopupFixture f;
    f.awake("a");
    auto first = open_popup_window(f.context("a"), {"about:blank", true, platform::LogicalRect{0, 0, 320, 240}});
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->label().starts_with("popup-a-"));
    EXPECT_EQ(open_popup_count(f.app, "a"), 1U);
    auto size = f.system.window(first->label())->inner_size();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 320U);
    ASSERT_TRUE(f.system.window(first->label())->destroy());
    f.system.sim_loop().run_pending();
    EXPECT_EQ(open_popup_count(f.app, "a"), 0U);
}

} // namespace
} // namespace ombrix
