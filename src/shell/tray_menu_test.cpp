/*
 * Checks how the tray menu is built, refreshed and recovered after failures, on a simulated
 * desktop whose tray can be told to fail. Tests call build() themselves, since some need the app
 * without a tray and others need services in place first. The count of menus built and the count
 * of menus set on the icon tell a skipped rebuild from a completed one. Scheduled refreshes show
 * only after the loop has run, and their spacing follows the simulated clock.
 */
#include "shell/tray_menu.h"

#include "shell/tray_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class TrayMenuTest : public testing::DesktopTest {
protected:
    // The reference stays good after the local pointer is gone, because the tray's record shares
    // ownership of the icon.
    platform::sim::SimTrayIcon& build()
    {
        build_tray(app, platform::RgbaPicture{1, 1, {1, 2, 3, 4}});
        auto icon = system.sim_tray().icon(TRAY_ID);
        EXPECT_TRUE(icon);
        return *icon;
    }

    std::string first_item_text(platform::sim::SimTrayIcon& icon)
    {
        return icon.menu()->items().front().text;
    }
};

TEST_F(TrayMenuTest, BuildsTheIconWithItsMenuAndRegistersTheRecord)
{
    add_service("a", "Alpha");
    set_unread("a", 2);
    auto& icon = build();
    EXPECT_TRUE(app.tray_checks());
    EXPECT_EQ(icon.tooltip(), "Ombrix");
    EXPECT_FALSE(icon.menu_on_left_click());
    EXPECT_EQ(icon.picture(), (platform::RgbaPicture{1, 1, {1, 2, 3, 4}}));
    EXPECT_EQ(first_item_text(icon), "Alpha (2)");
    auto record = values().tray();
    ASSERT_TRUE(record);
    // The record must hold the item of the menu on show, not a copy, or check marks would be set
    // where nobody sees them.
    EXPECT_EQ(record->dnd_item(), icon.menu()->check_item("dnd"));
    EXPECT_FALSE(record->dot_shown.load());
    EXPECT_EQ(record->last_model.new_items.size(), 1u);
}

TEST_F(TrayMenuTest, WithoutANotificationAreaTheProgramRunsOnWithoutATray)
{
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto fail : {+[](platform::sim::SimTray& t) { t.fail_menu_builds("no menus"); },
                      +[](platform::sim::SimTray& t) { t.fail_icon_creations("no tray host"); }}) {
        fail(system.sim_tray());
        ::testing::internal::CaptureStderr();
        build_tray(app, std::nullopt);
        auto log = ::testing::internal::GetCapturedStderr();
        // Both reasons, "no menus" and "no tray host", begin with "no ", so one test fits both
        // rounds.
        EXPECT_THAT(log, HasSubstr("tray unavailable: no "));
        EXPECT_FALSE(app.tray_checks());
        EXPECT_FALSE(values().tray());
        // Clears the failures, so that in the second round the menu is built and only the later
        // step, creating the icon, fails.
        system.sim_tray().fail_menu_builds("");
        system.sim_tray().fail_icon_creations("");
    }
    // Without a tray, a refresh request does nothing at all.
    schedule_title_refresh(app);
    EXPECT_FALSE(values().refresh_timer.pending());
}

TEST_F(TrayMenuTest, RebuildsOnlyWhenTheModelChanged)
{
    add_service("a", "Alpha");
    auto& icon = build();
    // build() has made a menu already, so the count is compared with this and not with zero.
    int built = system.sim_tray().menus_built();
    refresh_tray_menu(app);
    EXPECT_EQ(system.sim_tray().menus_built(), built);
    EXPECT_EQ(icon.menus_set(), 0);

    // No unread messages but asking for attention: the item stays, with the word for new in place
    // of a number.
    set_unread("a", 0, true);
    refresh_tray_menu(app);
    EXPECT_EQ(icon.menus_set(), 1);
    EXPECT_EQ(first_item_text(icon), "Alpha (new)");
}

TEST_F(TrayMenuTest, AFailedRebuildIsRetriedByTheNextRefresh)
{
    add_service("a", "Alpha");
    auto& icon = build();
    set_unread("a", 3);

    system.sim_tray().fail_menu_builds("out of handles");
    ::testing::internal::CaptureStderr();
    refresh_tray_menu(app);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("tray menu: out of handles"));
    // The build failed before the icon was offered anything, so the old menu is still in place.
    EXPECT_EQ(icon.menus_set(), 0);

    // Nothing changed since, yet the menu still shows the old model: the refresh must rebuild.
    system.sim_tray().fail_menu_builds("");
    refresh_tray_menu(app);
    EXPECT_EQ(icon.menus_set(), 1);
    EXPECT_EQ(first_item_text(icon), "Alpha (3)");

    // A menu the icon refused counts as failed too.
    set_unread("a", 4);
    // Here the menu is built and the failure comes one step later, when the icon is to take it.
    icon.fail_operation("set_menu", "icon gone away");
    ::testing::internal::CaptureStderr();
    refresh_tray_menu(app);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("tray menu: icon gone away"));
    icon.fail_operation("set_menu", "");
    refresh_tray_menu(app);
    EXPECT_EQ(first_item_text(icon), "Alpha (4)");
}

TEST_F(TrayMenuTest, RefreshesStartAtLeastASecondApart)
{
    add_service("a", "Alpha");
    auto& icon = build();

    // The first request ever is served at once.
    set_unread("a", 1);
    schedule_title_refresh(app);
    loop().run_pending();
    EXPECT_EQ(first_item_text(icon), "Alpha (1)");

    // 300 ms later: served 700 ms later, and the requests in between ride along.
    system.sim_clock().advance(300ms);
    set_unread("a", 2);
    schedule_title_refresh(app);
    // The waiting thread must be asleep on the clock before time moves on, or it could work out
    // its wait from a later time.
    ASSERT_TRUE(system.sim_clock().wait_for_sleepers(1));
    system.sim_clock().advance(400ms);
    set_unread("a", 3);
    schedule_title_refresh(app);
    schedule_title_refresh(app);
    loop().run_pending();
    EXPECT_EQ(first_item_text(icon), "Alpha (1)");
    // This makes 999 ms since the first refresh, one short of the second that must pass.
    system.sim_clock().advance(299ms);
    loop().run_pending();
    EXPECT_TRUE(values().refresh_timer.pending());
    EXPECT_EQ(first_item_text(icon), "Alpha (1)");

    system.sim_clock().advance(1ms);
    // The post comes from the waiting thread, so a single run of the loop could be too early. Two
    // menus in all: the first refresh, and one for the three requests made at 300 and 700 ms.
    ASSERT_TRUE(loop().run_until([&] { return icon.menus_set() == 2; }));
    EXPECT_EQ(first_item_text(icon), "Alpha (3)");
    EXPECT_FALSE(values().refresh_timer.pending());

    // More than a second after that refresh: at once again.
    system.sim_clock().advance(1001ms);
    set_unread("a", 4);
    schedule_title_refresh(app);
    EXPECT_FALSE(values().refresh_timer.pending());
    loop().run_pending();
    EXPECT_EQ(first_item_text(icon), "Alpha (4)");
}

TEST_F(TrayMenuTest, AWaitingRefreshDiesWithItsValues)
{
    build();
    schedule_title_refresh(app);
    // The first request is served at once; only this second one has to wait, which gives the one
    // sleeper expected below.
    schedule_title_refresh(app);
    ASSERT_TRUE(system.sim_clock().wait_for_sleepers(1));
    // The fixture's end drops the values: the waiting thread must end without the clock moving.
}

TEST_F(TrayMenuTest, CheckItemsAndTheMorningLabel)
{
    auto& icon = build();
    auto dnd = values().tray()->dnd_item();
    ASSERT_TRUE(set_menu_checked(app, dnd, true));
    // set_menu_checked has only posted the change, so the mark is still off until the loop runs.
    EXPECT_FALSE(icon.menu()->sim_check_item("dnd")->checked());
    loop().run_pending();
    EXPECT_TRUE(icon.menu()->sim_check_item("dnd")->checked());

    set_tray_morning_label(app, "Jusqu'à 8 h");
    loop().run_pending();
    // Looked up in the icon's present menu, since the new label made the refresh replace the one
    // that build() set.
    auto pause = icon.menu()->find("pause:morning");
    ASSERT_TRUE(pause);
    EXPECT_EQ(pause->text, "Jusqu'à 8 h");
}

TEST_F(TrayMenuTest, CloseToTrayNeedsTheSettingAndATray)
{
    with_state([](Shared& s) { s.state.settings.close_to_tray = true; });
    // The setting is on, but there is no tray yet to close to.
    EXPECT_FALSE(close_to_tray_active(app));
    build();
    EXPECT_TRUE(close_to_tray_active(app));
    with_state([](Shared& s) { s.state.settings.close_to_tray = false; });
    EXPECT_FALSE(close_to_tray_active(app));
}

} // namespace
} // namespace ombrix
