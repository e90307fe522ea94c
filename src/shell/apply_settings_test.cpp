#include "shell/apply_settings.h"

#include "services/service_views_record.h"
#include "shell/theme.h"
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

TEST(LoginEntryName, TheProductNameForTheApplicationsOwnIdentifier)
{
    EXPECT_EQ(login_entry_name("app.ombrix.desktop"), "Ombrix");
    EXPECT_EQ(login_entry_name("app.ombrix.desktop.beta"), "app.ombrix.desktop.beta");
}

} // namespace
} // namespace ombrix
