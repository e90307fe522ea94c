#include "shell/badge_refresh.h"

#include "shell/badge_picture.h"
#include "shell/native_strings.h"
#include "shell/tray_menu.h"
#include "shell/tray_test_support.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

class BadgeTest : public testing::DesktopTest {
protected:
    BadgeTest()
    {
        open_main_window();
        base.rgba.assign(16 * 16 * 4, 200);
        build_tray(app, base);
        icon = system.sim_tray().icon(TRAY_ID);
        add_service("a", "Alpha");
        add_service("b", "Beta");
    }

    std::optional<platform::RgbaPicture> overlay() { return system.sim_taskbar().overlay(MAIN_WINDOW_LABEL); }
    int paints() { return system.sim_taskbar().overlays_set(); }
    bool dot() { return values().tray()->dot_shown.load(); }

    platform::RgbaPicture base{16, 16, {}};
    std::shared_ptr<platform::sim::SimTrayIcon> icon;
};

TEST_F(BadgeTest, CountsEnabledBadgedServicesAndSaturates)
{
    add_service("p", "Private").is_private = true;
    add_service("off", "Off").enabled = false;
    add_service("quiet", "Quiet").badge = false;
    set_unread("a", 4'000'000'000u);
    set_unread("b", 500'000'000u);
    set_unread("p", 1, true);
    set_unread("off", 5, true);
    set_unread("quiet", 5);
    with_state([](Shared& s) {
        auto totals = count_unread(s);
        EXPECT_EQ(totals.total, 4'294'967'295u);
        EXPECT_TRUE(totals.attention) << "a private service counts";
    });

    with_state([](Shared& s) { s.runtimes.clear(); });
    with_state([](Shared& s) { EXPECT_EQ(count_unread(s), (UnreadTotals{0, false})); });
}

TEST_F(BadgeTest, ChangesAreReportedOnce)
{
    set_unread("a", 2);
    EXPECT_TRUE(unread_totals_changed(app).changed);
    EXPECT_FALSE(unread_totals_changed(app).changed);
    set_unread("a", 2, true);
    auto change = unread_totals_changed(app);
    EXPECT_TRUE(change.changed);
    EXPECT_EQ(change.totals, (UnreadTotals{2, true}));
}

TEST(TrayTooltip, CountsAttentionAndTheSwitch)
{
    EXPECT_EQ(tray_tooltip(true, {1, false}), "Ombrix \u00b7 1 unread");
    EXPECT_EQ(tray_tooltip(true, {2, true}), "Ombrix \u00b7 2 unread");
    EXPECT_EQ(tray_tooltip(true, {0, true}), tr("trayTipAttention"));
    EXPECT_EQ(tray_tooltip(true, {0, false}), "Ombrix");
    EXPECT_EQ(tray_tooltip(false, {9, true}), "Ombrix");
}

TEST_F(BadgeTest, SevenShowsTheDigitAndTwelveOrAThousandTheSameNinePlus)
{
    set_unread("a", 7);
    badge_check(app);
    EXPECT_EQ(overlay(), paint_overlay(badge_text(7).glyphs, 20));
    EXPECT_EQ(icon->tooltip(), "Ombrix \u00b7 7 unread");
    EXPECT_TRUE(dot());

    set_unread("a", 12);
    badge_check(app);
    EXPECT_EQ(overlay(), paint_overlay(badge_text(10).glyphs, 12));
    int painted = paints();

    set_unread("a", 1000);
    badge_check(app);
    EXPECT_EQ(paints(), painted) << "9+ again: no repaint";
    EXPECT_EQ(icon->tooltip(), "Ombrix \u00b7 1000 unread");
    EXPECT_EQ(values().last_badge.load(), 10);
}

TEST_F(BadgeTest, AttentionAloneShowsThePlainDiscAndTheDot)
{
    set_unread("b", 0, true);
    badge_check(app);
    EXPECT_EQ(overlay(), paint_overlay({}, 20));
    EXPECT_EQ(icon->tooltip(), tr("trayTipAttention"));
    EXPECT_TRUE(dot());
    EXPECT_EQ(icon->picture(), paint_attention_dot(base));

    set_unread("b", 0, false);
    badge_check(app);
    EXPECT_EQ(overlay(), std::nullopt);
    EXPECT_EQ(icon->tooltip(), "Ombrix");
    EXPECT_FALSE(dot());
    EXPECT_EQ(icon->picture(), base);
}

TEST_F(BadgeTest, DockBadgeOffShowsNoCountAnywhere)
{
    set_unread("a", 3, true);
    badge_check(app);
    ASSERT_TRUE(overlay());
    with_state([](Shared& s) { s.state.settings.dock_badge = false; });
    badge_refresh_after_settings(app);
    EXPECT_EQ(overlay(), std::nullopt);
    EXPECT_EQ(icon->tooltip(), "Ombrix");
    EXPECT_FALSE(dot());

    with_state([](Shared& s) { s.state.settings.dock_badge = true; });
    badge_refresh_after_settings(app);
    EXPECT_EQ(overlay(), paint_overlay(badge_text(3).glyphs, 20));
}

TEST_F(BadgeTest, AFailedPaintIsNotRetriedUntilTheValueChanges)
{
    system.sim_taskbar().fail_overlays("explorer restarting");
    set_unread("a", 5);
    badge_check(app);
    system.sim_taskbar().fail_overlays("");
    badge_refresh_after_settings(app);
    EXPECT_EQ(overlay(), std::nullopt);
    set_unread("a", 6);
    badge_check(app);
    EXPECT_EQ(overlay(), paint_overlay(badge_text(6).glyphs, 20));
}

class NoTrayBadgeTest : public testing::DesktopTest {};

TEST_F(NoTrayBadgeTest, TheOverlayStillFollowsTheCountsAndNeedsTheWindow)
{
    add_service("a", "Alpha");
    set_unread("a", 2);
    badge_check(app);
    EXPECT_EQ(values().last_badge.load(), -1) << "no window: nothing stored";

    open_main_window();
    badge_refresh_after_settings(app);
    EXPECT_EQ(system.sim_taskbar().overlay(MAIN_WINDOW_LABEL), paint_overlay(badge_text(2).glyphs, 20));
    paint_tray_attention_dot(app, true);
    EXPECT_FALSE(app.tray_checks());
}

TEST_F(BadgeTest, TheFlashStopsOnlyWhenANotificationStartedIt)
{
    auto& main = *system.sim_window(MAIN_WINDOW_LABEL);
    stop_taskbar_flash(app, main);
    EXPECT_TRUE(system.sim_taskbar().attention_requests().empty());

    values().taskbar_flash_requested.store(true);
    stop_taskbar_flash(app, main);
    stop_taskbar_flash(app, main);
    ASSERT_EQ(system.sim_taskbar().attention_requests().size(), 1u);
    EXPECT_EQ(system.sim_taskbar().attention_requests()[0],
              (std::pair<std::string, platform::AttentionKind>{"main", platform::AttentionKind::none}));
}

} // namespace
} // namespace ombrix
