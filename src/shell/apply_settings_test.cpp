#include "shell/apply_settings.h"

#include "services/service_views_record.h"
#include "shell/background_thread.h"
#include "shell/badge_picture.h"
#include "shell/theme.h"
#include "shell/tray_values.h"
#include "shell/tray_menu.h"
#include "shell/tray_test_support.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace std::chrono_literals;

class ApplySettingsTest : public testing::DesktopTest {
protected:
    ApplySettingsTest()
    {
        add_service("a", "Alpha");
        build_tray(app, platform::RgbaPicture{1, 1, {1, 2, 3, 4}});
        icon = system.sim_tray().icon(TRAY_ID);
    }

    std::string first_item_text() { return icon->menu()->items().front().text; }

    // Runs the call and the jobs it posted; the clock moves past the spacing of title refreshes first.
    void apply(const Settings& now, const Settings& before)
    {
        system.sim_clock().advance(2s);
        apply_settings(app, now, before);
        loop().run_pending();
    }

    std::shared_ptr<platform::sim::SimTrayIcon> icon;
};

TEST_F(ApplySettingsTest, TheTitleFollowsDndAndTheEndOfAPause)
{
    struct Case {
        const char* what;
        void (*change)(Settings&);
        bool refreshed;
    } cases[] = {
        {"nothing", [](Settings&) {}, false},
        {"dnd alone", [](Settings& s) { s.dnd = !s.dnd; }, true},
        {"a pause begins", [](Settings& s) { s.dnd_until = 5'000; }, true},
        {"another end of the pause", [](Settings& s) { s.dnd_until = s.dnd_until ? *s.dnd_until + 1 : 1; }, true},
        {"the sidebar width", [](Settings& s) { s.sidebar_width += 10; }, false},
    };
    std::uint32_t unread = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings before = settings_default();
        before.dnd_until = 1'000;
        Settings now = before;
        c.change(now);
        // The tray shows what the state held at its last refresh: a new count shows only when one ran.
        std::string shown = first_item_text();
        set_unread("a", ++unread);
        apply(now, before);
        EXPECT_EQ(first_item_text() != shown, c.refreshed) << first_item_text();
    }
}

TEST_F(ApplySettingsTest, AnyThemeButLightOrDarkFollowsTheSystem)
{
    auto& main = open_main_window();
    struct Case {
        const char* theme;
        std::optional<platform::Theme> expected;
    } cases[] = {{"dark", platform::Theme::dark}, {"system", std::nullopt}, {"light", platform::Theme::light},
                 {"sepia", std::nullopt}};
    std::string last = "unset";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        Settings before = settings_default();
        before.theme = last;
        Settings now = before;
        now.theme = c.theme;
        apply(now, before);
        EXPECT_EQ(main.own_theme(), c.expected);
        EXPECT_EQ(system.sim_window_frame().popup_menu_themes().back(), c.expected);
        EXPECT_EQ(system.sim_window_frame().preferred_color_scheme(CHROME_LABEL),
                  std::optional<std::optional<platform::Theme>>(c.expected));
        last = c.theme;
    }
}

TEST_F(ApplySettingsTest, TheInterfaceSizeSetsTheChromeZoomAndTheSmallestWindow)
{
    auto& main = open_main_window();
    Settings before = settings_default();
    Settings now = before;
    now.ui_zoom = 1.5;
    apply(now, before);
    EXPECT_EQ(system.sim_webview(CHROME_LABEL)->zoom(), 1.5);
    EXPECT_EQ(main.min_inner_size(), std::optional(platform::LogicalSize{720, 600}));

    // Smaller than 1: the window may not shrink below its own smallest size.
    before = now;
    now.ui_zoom = 0.8;
    apply(now, before);
    EXPECT_EQ(system.sim_webview(CHROME_LABEL)->zoom(), 0.8);
    EXPECT_EQ(main.min_inner_size(), std::optional(platform::LogicalSize{480, 400}));
}

TEST_F(ApplySettingsTest, ThePillOfEveryLoadedPageFollowsTheNavigationBarInListOrder)
{
    add_service("b", "Beta");
    add_service("c", "Gamma");
    with_state([](Shared& shared) {
        shared.runtime("c").status = ViewState::ready;
        shared.runtime("a").status = ViewState::loading;
    });
    std::vector<std::string> pills;
    service_views_record(app).update_pill = [&](App&, const std::string& id, bool flash, bool intro) {
        EXPECT_FALSE(flash || intro);
        pills.push_back(id);
    };
    Settings before = settings_default();
    Settings now = before;
    apply(now, before);
    EXPECT_TRUE(pills.empty());
    now.nav_bar = !now.nav_bar;
    apply(now, before);
    EXPECT_EQ(pills, (std::vector<std::string>{"a", "c"}));
}

TEST_F(ApplySettingsTest, AnExtensionsSwitchAloneLeavesPrivateServicesOut)
{
    add_service("p", "Private").is_private = true;
    with_state([](Shared& shared) {
        shared.runtime("a").status = ViewState::ready;
        shared.runtime("p").status = ViewState::ready;
    });
    EXPECT_EQ(loaded_services(app, true), (std::vector<std::string>{"a"}));
    EXPECT_EQ(loaded_services(app, false), (std::vector<std::string>{"a", "p"}));
}

TEST_F(ApplySettingsTest, TurningTaskbarFlashingOffStopsARunningFlash)
{
    open_main_window();
    values().taskbar_flash_requested.store(true);
    Settings off = settings_default();
    off.flash_taskbar = false;
    Settings on = off;
    on.flash_taskbar = true;
    apply(on, off);
    apply(on, on);
    EXPECT_TRUE(system.sim_taskbar().attention_requests().empty()) << "turned on, or left on: nothing at once";
    apply(off, on);
    ASSERT_EQ(system.sim_taskbar().attention_requests().size(), 1u);
    EXPECT_EQ(system.sim_taskbar().attention_requests()[0],
              (std::pair<std::string, platform::AttentionKind>{"main", platform::AttentionKind::none}));
}

TEST_F(ApplySettingsTest, ChangedKeysArePushedToEveryServicePageAndOnlyThen)
{
    open_main_window();
    add_service("b", "Beta");
    auto main = system.window(MAIN_WINDOW_LABEL);
    for (const char* label : {"svc-a", "svc-b"}) {
        platform::WebViewOptions view;
        view.label = label;
        view.url = "https://example.com/";
        ASSERT_TRUE(system.create_webview(*main, std::move(view)).has_value());
    }
    auto pushed = [&](const char* label) {
        std::size_t n = 0;
        for (const auto& m : system.sim_webview(label)->page_messages())
            n += m.find("__ombrixKeysOff") != std::string::npos;
        return n;
    };
    struct Case {
        const char* what;
        void (*change)(Settings&);
        bool pushes;
    } cases[] = {
        {"a key turned off", [](Settings& s) { s.disabled_keys.push_back("palette"); }, true},
        {"a key moved", [](Settings& s) { s.key_map["palette"] = "mod+shift+k"; }, true},
        {"another setting", [](Settings& s) { s.sidebar_width += 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Settings before = settings_default();
        Settings now = before;
        c.change(now);
        with_state([&](Shared& shared) { shared.state.settings = now; });
        const std::size_t a = pushed("svc-a");
        const std::size_t b = pushed("svc-b");
        apply(now, before);
        EXPECT_EQ(pushed("svc-a"), a + (c.pushes ? 1 : 0));
        EXPECT_EQ(pushed("svc-b"), b + (c.pushes ? 1 : 0));
        EXPECT_EQ(system.sim_webview(CHROME_LABEL)->page_messages().size(), 0u) << "the chrome is no service page";
    }
}

TEST_F(ApplySettingsTest, TheBadgeSwitchRedrawsTheTaskbarBadgeAtOnce)
{
    open_main_window();
    set_unread("a", 2);
    Settings off = settings_default();
    off.dock_badge = false;
    Settings on = off;
    on.dock_badge = true;
    with_state([&](Shared& shared) { shared.state.settings = on; });
    apply(on, off);
    EXPECT_EQ(system.sim_taskbar().overlay(MAIN_WINDOW_LABEL), paint_overlay(badge_text(2).glyphs, 20));
    with_state([&](Shared& shared) { shared.state.settings = off; });
    apply(off, on);
    EXPECT_EQ(system.sim_taskbar().overlay(MAIN_WINDOW_LABEL), std::nullopt);
    const int painted = system.sim_taskbar().overlays_set();
    set_unread("a", 3);
    apply(off, off);
    EXPECT_EQ(system.sim_taskbar().overlays_set(), painted) << "an unchanged switch draws nothing";
}

TEST_F(ApplySettingsTest, SwitchingExtensionsWithNoViewLoadedStillRunsTheRebuildToItsEnd)
{
    auto& main = open_main_window();
    // Putting the active service back on the stage names what the window shows in its title again.
    ASSERT_TRUE(main.set_title("stale").has_value());
    Settings before = settings_default();
    Settings now = before;
    now.extensions_on = !before.extensions_on;
    apply_settings(app, now, before);
    EXPECT_TRUE(loop().run_until([&] { return background_threads_running() == 0 && main.title() == "Ombrix"; }))
        << main.title().value_or("no title");
}

TEST(LoginEntryName, TheProductNameForTheApplicationsOwnIdentifier)
{
    EXPECT_EQ(login_entry_name("app.ombrix.desktop"), "Ombrix");
    EXPECT_EQ(login_entry_name("app.ombrix.desktop.beta"), "app.ombrix.desktop.beta");
}

} // namespace
} // namespace ombrix
