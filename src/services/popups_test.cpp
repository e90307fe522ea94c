/*
 * Tests the popup path on a simulated system: first popup_refusal with the application's real
 * flags, then open_popup_window from refusal to closing. Each case builds its own fixture, because
 * an allowed request leaves a time behind that would refuse the next. Log lines belong to the
 * whole process, so tests that read them note the count beforehand and look at what came after.
 */
#include "services/popups.h"

#include "services/popup_gate.h"
#include "services/popup_script.h"
#include "services/services_test_fixture.h"
#include "services/view_scripts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ombrix {
namespace {

using testing::ServicesFixture;
using testing::state_with_services;

// Two services, `a` and `b`, with `a` active. Neither is loaded at first: a test that wants a
// popup to open must call awake, or the request is refused as asleep.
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

// Starts from flags that allow the request and changes one at a time, so the reason can come from
// that change alone.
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
            // The instant in the table only says that a time is to be set. Here it becomes the
            // fixture clock's present time, so zero seconds have passed and the request is under
            // the one-second limit.
            if (f.shared->last_popup_at)
                f.shared->last_popup_at = f.system.clock().monotonic();
        }
        EXPECT_EQ(popup_refusal(f.context(c.asking)), c.reason) << c.what;
        // The times are also equal in the GATE_TOO_SOON case, because the test itself set the time
        // to now. In the other refused cases it stays empty.
        auto guard = f.shared->lock();
        // Only an allowed request moves the time of the last one.
        EXPECT_EQ(f.shared->last_popup_at == f.system.clock().monotonic(), !c.reason || c.reason == GATE_TOO_SOON)
            << c.what;
    }

    // A minimised window gives the same reason as one put away, although put_away_time is not set.
    PopupFixture f;
    ASSERT_TRUE(f.system.window("main")->minimize());
    EXPECT_EQ(popup_refusal(f.context("a")), GATE_PUT_AWAY) << "a minimised window";
}

// Service `a` is active and its window is on screen, so the gate would have allowed this request
// and kept its time. The empty time at the end therefore shows that the gate was not asked.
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
    // The number is left out because the counter is shared by the whole process and depends on
    // which tests ran before.
    EXPECT_TRUE(first->label().starts_with("popup-a-"));
    EXPECT_EQ(open_popup_count(f.app, "a"), 1U);
    auto size = f.system.window(first->label())->inner_size();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 320U);
    ASSERT_TRUE(f.system.window(first->label())->destroy());
    // Pending work runs first, so the count does not depend on whether the destroyed event arrives
    // at once or through the loop.
    f.system.sim_loop().run_pending();
    EXPECT_EQ(open_popup_count(f.app, "a"), 0U);
}

TEST(OpenPopup, ItsTopFrameGetsTheDeferralAloneBehindTheCommandChannel)
{
    PopupFixture f;
    f.awake("a");
    auto popup = open_popup_window(f.context("a"), {"about:blank", true, std::nullopt});
    ASSERT_NE(popup, nullptr);
    const auto& o = f.system.sim_webview(popup->label())->options();
    EXPECT_EQ(o.init_script, popup_script());
    EXPECT_TRUE(o.init_script_main_frame_only);
    EXPECT_NE(o.init_script.find(defer_script()), std::string::npos);
    EXPECT_LT(o.init_script.find("if (!ipc || typeof ipc.invoke !== 'function') return;"),
              o.init_script.find(defer_script()))
        << "the deferral runs only where the command channel is";
    // Nothing else of the page script: no placeholder, none of its handlers.
    EXPECT_EQ(o.init_script.find("/*"), std::string::npos);
    EXPECT_EQ(o.init_script.find("service_bridge"), std::string::npos);
    EXPECT_TRUE(o.document_start_scripts.empty());
    EXPECT_TRUE(o.site_scripts.empty());
}

// Both cases use one page and differ in the refused address. `#top` is not part of the address the
// popup navigated to, yet the certificate still counts as the page's own, so the subresource line
// must be absent; the image must produce it.
TEST(OpenPopup, ARefusedCertificateIsToldFromTheSubresourcesOfItsPage)
{
    struct Case {
        const char* what;
        std::string refused;
        bool logged;
    };
    const Case cases[] = {
        {"the popup's page", "https://a.example.com/sign-in#top", false},
        {"an image of it", "https://img.example.net/logo.png", true},
    };
    for (const auto& c : cases) {
        PopupFixture f;
        f.awake("a");
        auto popup = open_popup_window(f.context("a"), {"about:blank", true, std::nullopt});
        ASSERT_NE(popup, nullptr);
        auto sim = f.system.sim_webview(popup->label());
        // The start of this navigation is what gives the popup's marks the address to compare
        // with.
        ASSERT_TRUE(sim->navigate("https://a.example.com/sign-in").has_value());
        f.system.sim_loop().run_pending();
        auto before = testing::process_log_lines().size();
        sim->certificate_error(c.refused, 2, "Example CA");
        auto lines = testing::process_log_lines();
        const bool logged = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), [](const std::string& l) {
            return l.find("a: a refused certificate for another address than the page's (a subresource)") !=
                   std::string::npos;
        });
        EXPECT_EQ(logged, c.logged) << c.what;
    }
}

} // namespace
} // namespace ombrix
