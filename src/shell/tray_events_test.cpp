/*
 * Drives menu picks and icon clicks on a simulated desktop and checks their effect on the
 * settings, the main window and the events sent to the chrome. The fixture opens the window and
 * builds the tray before each of its tests, so picks and clicks arrive through the callbacks that
 * build_tray installs. Posted work runs only when a test runs the loop, and the simulated clock is
 * moved by hand, which lets the grace period be tested to the millisecond. The taskbar class and
 * cover tests at the end need no app, since they call plain functions on made-up values.
 */
#include "shell/tray_events.h"

#include "shell/tray_menu.h"
#include "shell/tray_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using platform::DesktopWindow;
using platform::PhysicalRect;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class TrayEventsTest : public testing::DesktopTest {
protected:
    TrayEventsTest() : main(open_main_window())
    {
        // The icon can be looked up only after this call, which creates it under TRAY_ID.
        build_tray(app, std::nullopt);
        icon = system.sim_tray().icon(TRAY_ID);
    }

    bool dnd()
    {
        auto guard = shared().lock();
        return shared().state.settings.dnd;
    }

    // Check marks are set by work posted to the loop, so the loop runs first. The menu is asked
    // for anew each time because a refresh gives the icon another one.
    bool checked(std::string_view id)
    {
        loop().run_pending();
        return icon->menu()->sim_check_item(id)->checked();
    }

    // Fires the window event alone; the tests that use it set focus_lost_at or
    // focus_lost_to_taskbar themselves.
    void unfocus() { main.fire({.kind = platform::WindowEventKind::focus_lost}); }

    // A failed ASSERT here ends this helper only, not the test that called it; `id` in the message
    // tells which pick it was.
    void pick(std::string_view id)
    {
        ASSERT_TRUE(icon->pick(id)) << id;
        loop().run_pending();
    }

    platform::sim::SimWindow& main;
    std::shared_ptr<platform::sim::SimTrayIcon> icon;
};

TEST_F(TrayEventsTest, DndFlipsTheSettingAndEndsAPause)
{
    // Any value will do: it is there so that the test can see the pick clear it.
    with_state([](Shared& s) { s.state.settings.dnd_until = 1; });
    pick("dnd");
    EXPECT_TRUE(dnd());
    EXPECT_TRUE(checked("dnd"));
    with_state([](Shared& s) { EXPECT_EQ(s.state.settings.dnd_until, std::nullopt); });
    EXPECT_THAT(chrome_events(), ElementsAre(R"(navigate {"kind":"refresh"})"));
}

// The counterpart of the test above: the same dnd_until of 1 must survive, since muting does not
// touch a pause.
TEST_F(TrayEventsTest, MuteFlipsOnlyMuteAll)
{
    with_state([](Shared& s) { s.state.settings.dnd_until = 1; });
    pick("mute");
    with_state([](Shared& s) {
        EXPECT_TRUE(s.state.settings.mute_all);
        EXPECT_EQ(s.state.settings.dnd_until, 1u);
    });
}

TEST_F(TrayEventsTest, WhileLockedTogglesOnlyPutTheCheckMarksBack)
{
    with_state([](Shared& s) {
        s.locked = true;
        s.state.settings.mute_all = true;
    });
    refresh_tray_menu(app);
    // Both marks are read after each pick, so a pick that disturbed the other item would show too.
    // They must match the state: dnd off, mute on.
    for (auto id : {"dnd", "mute", "hibernate"}) {
        pick(id);
        EXPECT_FALSE(dnd()) << id;
        EXPECT_FALSE(checked("dnd")) << id;
        EXPECT_TRUE(checked("mute")) << id;
    }
    for (auto id : {"reload_all", "pause:hour"})
        pick(id);
    // No service was added, so the menu has no such item to pick and the id goes straight to the
    // handler.
    handle_tray_event(app, "svc:a");
    EXPECT_THAT(chrome_events(), IsEmpty());
}

TEST_F(TrayEventsTest, OpenSettingsAndServiceItemsBringTheWindowForward)
{
    add_service("a", "Alpha");
    add_service("p", "Private").is_private = true;
    add_service("off", "Off").enabled = false;
    (void)main.hide();

    // The window was hidden first, so its being visible afterwards is the work of the pick.
    pick("settings");
    EXPECT_TRUE(*main.is_visible());
    handle_tray_event(app, "svc:a");
    handle_tray_event(app, "svc:p");
    handle_tray_event(app, "svc:off");
    handle_tray_event(app, "svc:gone");
    handle_tray_event(app, "no such item");
    // Of the five ids handed over directly only "svc:a" gives an event: "p" is private, "off" is
    // disabled, "gone" does not exist and the last id is no item at all.
    EXPECT_THAT(chrome_events(), ElementsAre(R"(navigate {"kind":"settings"})", R"(navigate {"kind":"service","id":"a"})"));

    (void)main.hide();
    pick("open");
    EXPECT_TRUE(*main.is_visible());
}

TEST_F(TrayEventsTest, PauseItemsRefreshTheChromeEvenWhenThePauseFails)
{
    pick("pause:hours3");
    // The menu offers "resume" only while a pause runs, so the handler is called directly. Each of
    // the two calls must give its own refresh.
    handle_tray_event(app, "resume");
    EXPECT_THAT(chrome_events(),
                ElementsAre(R"(navigate {"kind":"refresh"})", R"(navigate {"kind":"refresh"})"));
}

TEST_F(TrayEventsTest, QuitEndsTheRunWithCodeZero)
{
    ::testing::internal::CaptureStderr();
    pick("quit");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("quit: from the tray menu"));
    EXPECT_EQ(system.exit_code(), 0);
}

TEST_F(TrayEventsTest, AClickHidesTheActiveWindowAndAQuickSecondClickKeepsItShown)
{
    // With this setting on, a click on the active window hides it instead of minimising it.
    with_state([](Shared& s) { s.state.settings.close_to_tray = true; });
    icon->left_click();
    EXPECT_FALSE(*main.is_visible());

    icon->left_click();
    loop().run_pending();
    EXPECT_TRUE(*main.is_visible());

    // 200 ms after the click that showed the window is within the 500 ms of TRAY_CLICK_GRACE, so
    // this click keeps it shown.
    system.sim_clock().advance(200ms);
    icon->left_click();
    loop().run_pending();
    EXPECT_TRUE(*main.is_visible());

    // Later, the same click hides it again; without close-to-tray it minimises instead.
    system.sim_clock().advance(400ms);
    // Now 600 ms have passed since the click that showed the window, but only 400 since the last
    // one. That the next click works shows that a click which merely kept the window does not
    // start the grace again.
    with_state([](Shared& s) { s.state.settings.close_to_tray = false; });
    icon->left_click();
    EXPECT_TRUE(*main.is_minimized());
}

TEST_F(TrayEventsTest, OnlyTheLeftButtonsReleaseCounts)
{
    using platform::TrayIconEvent;
    using K = platform::TrayIconEventKind;
    // Each event misses the one that counts in some way: the wrong button, a press instead of a
    // release, a double click, or the pointer merely entering the icon.
    for (auto event : {TrayIconEvent{.kind = K::click, .button = platform::MouseButton::right},
                       TrayIconEvent{.kind = K::click, .state = platform::ButtonState::down},
                       TrayIconEvent{.kind = K::double_click}, TrayIconEvent{.kind = K::enter}}) {
        icon->fire(event);
        EXPECT_TRUE(*main.is_visible());
    }
}

TEST_F(TrayEventsTest, AWindowThatLostTheFocusToTheClickCountsAsInFront)
{
    with_state([](Shared& s) { s.state.settings.close_to_tray = false; });
    unfocus();
    app.focus_lost_at.put(app.clock().monotonic());
    // One millisecond under TRAY_CLICK_GRACE: the window still counts as in front, so the click
    // puts it away.
    system.sim_clock().advance(499ms);
    icon->left_click();
    EXPECT_TRUE(*main.is_minimized());

    (void)main.unminimize();
    app.focus_lost_at.put(app.clock().monotonic());
    // Exactly 500 ms is already too long, so the limit itself lies outside the grace.
    system.sim_clock().advance(500ms);
    icon->left_click();
    loop().run_pending();
    EXPECT_FALSE(*main.is_minimized()) << "too long ago: brought forward";
    EXPECT_TRUE(*main.is_focused());
}

TEST_F(TrayEventsTest, FocusLostToTheTaskbarAsksWhetherAnotherWindowCoversMain)
{
    with_state([](Shared& s) { s.state.settings.close_to_tray = false; });
    auto& taskbar = system.sim_taskbar();
    taskbar.set_foreground_class_name("Shell_TrayWnd");
    app.focus_lost_to_taskbar.store(true);
    const PhysicalRect rect{0, 0, 100, 100};

    struct Case {
        const char* what;
        platform::PlatformResult<platform::WindowsAbove> above;
        bool hides;
    };
    const Case cases[] = {
        {"nothing above", platform::WindowsAbove{.rect = rect}, true},
        {"covered", platform::WindowsAbove{.rect = rect, .above = {DesktopWindow{.rect = PhysicalRect{50, 50, 10, 10}}}},
         false},
        {"no native window", std::unexpected(std::string("no native window")), false},
    };
    for (const auto& c : cases) {
        (void)main.unminimize();
        unfocus();
        // A second is well past the grace, so neither the time of the focus loss nor the previous
        // round's click can decide; the answer has to come from the cover test.
        system.sim_clock().advance(1s);
        // An error in place of the window list counts as not in front, so the click brings "main"
        // forward rather than minimising it.
        taskbar.set_windows_above(c.above);
        icon->left_click();
        loop().run_pending();
        EXPECT_EQ(*main.is_minimized(), c.hides) << c.what;
        EXPECT_EQ(taskbar.last_windows_above_label(), "main");
        EXPECT_EQ(taskbar.last_windows_above_limit(), 512u);
    }

    // The foreground is not the taskbar: no cover test, not in front.
    (void)main.unminimize();
    unfocus();
    system.sim_clock().advance(1s);
    taskbar.set_foreground_class_name("Notepad");
    // Nothing lies above "main", just as in the first case, where the click minimised it; the
    // foreground class alone makes the difference here.
    taskbar.set_windows_above(platform::WindowsAbove{.rect = rect});
    icon->left_click();
    loop().run_pending();
    EXPECT_FALSE(*main.is_minimized());
}

TEST(TaskbarClass, ExactCaseSensitiveNames)
{
    for (auto name : {"Shell_TrayWnd", "Shell_SecondaryTrayWnd", "NotifyIconOverflowWindow",
                      "TopLevelWindowForOverflowXamlIsland"})
        EXPECT_TRUE(is_taskbar_class(name)) << name;
    // In turn: wrong case, a trailing space that is not trimmed, an empty name, and the class of
    // an ordinary window.
    for (auto name : {"shell_traywnd", "Shell_TrayWnd ", "", "Chrome_WidgetWin_1"})
        EXPECT_FALSE(is_taskbar_class(name)) << name;
}

TEST(CoverTest, WhichWindowsCover)
{
    // Position, then size: this spans x from 100 up to 300 and y from 100 up to 200. The
    // overlapping window starts at 250,150, so the two share 50 by 50 pixels.
    const PhysicalRect main{100, 100, 200, 100};
    const DesktopWindow overlapping{.rect = PhysicalRect{250, 150, 100, 100}};
    // Changes one thing in a copy of a window that does cover, so that a not_covered answer can
    // only come from that change.
    auto with = [&](auto change) {
        DesktopWindow w = overlapping;
        change(w);
        return w;
    };
    struct Case {
        const char* what;
        DesktopWindow window;
        Cover answer;
    };
    // An unknown cloak state counts as uncloaked, while a window without a rectangle covers
    // nothing. Edges that touch do not overlap: a window starting at x 300 shares nothing with
    // "main", one starting at 299,199 shares a single pixel and covers.
    const Case cases[] = {
        {"overlapping", overlapping, Cover::covered},
        {"hidden", with([](DesktopWindow& w) { w.visible = false; }), Cover::not_covered},
        {"cloaked", with([](DesktopWindow& w) { w.cloaked = true; }), Cover::not_covered},
        {"cloak unknown", with([](DesktopWindow& w) { w.cloaked = std::nullopt; }), Cover::covered},
        {"uncloaked", with([](DesktopWindow& w) { w.cloaked = false; }), Cover::covered},
        {"no-activate", with([](DesktopWindow& w) { w.no_activate = true; }), Cover::not_covered},
        {"tool window", with([](DesktopWindow& w) { w.tool_window = true; }), Cover::not_covered},
        {"topmost", with([](DesktopWindow& w) { w.topmost = true; }), Cover::not_covered},
        {"ours", with([](DesktopWindow& w) { w.own_process = true; }), Cover::not_covered},
        {"taskbar", with([](DesktopWindow& w) { w.class_name = "Shell_SecondaryTrayWnd"; }), Cover::not_covered},
        {"no rectangle", with([](DesktopWindow& w) { w.rect = std::nullopt; }), Cover::not_covered},
        {"touching the right edge", with([](DesktopWindow& w) { w.rect = PhysicalRect{300, 100, 50, 50}; }),
         Cover::not_covered},
        {"touching the top edge", with([](DesktopWindow& w) { w.rect = PhysicalRect{100, 50, 50, 50}; }),
         Cover::not_covered},
        {"one pixel in", with([](DesktopWindow& w) { w.rect = PhysicalRect{299, 199, 50, 50}; }), Cover::covered},
        {"around it", with([](DesktopWindow& w) { w.rect = PhysicalRect{0, 0, 1000, 1000}; }), Cover::covered},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cover_test({.rect = main, .above = {c.window}}), c.answer) << c.what;

    // Without a rectangle of its own the window cannot be overlapped, whatever lies above it.
    EXPECT_EQ(cover_test({.rect = std::nullopt, .above = {overlapping}}), Cover::not_covered);

    // 512 hidden windows use up the whole limit, so the covering one behind them is out of reach.
    // Hidden windows count towards the limit although they cannot cover.
    std::vector<DesktopWindow> beyond(512, with([](DesktopWindow& w) { w.visible = false; }));
    beyond.push_back(overlapping);
    EXPECT_EQ(cover_test({.rect = main, .above = beyond}), Cover::not_covered) << "the 513th is not looked at";
    // One filler fewer makes the covering window the 512th, the last that is looked at.
    beyond.erase(beyond.begin());
    EXPECT_EQ(cover_test({.rect = main, .above = beyond}), Cover::covered);
}

} // namespace
} // namespace ombrix
