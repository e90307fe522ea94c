/*
 * Checks the simulated tray and taskbar through a fresh SimSystem per test, acting as the program
 * on one side and as the user or the system on the other. The tray tests cover picks, marks,
 * unique ids, clean-up and forced failures; the taskbar test covers overlays and the list of
 * windows above.
 */
#include "platform/sim/sim_system.h"

#include <gtest/gtest.h>

namespace ombrix::platform::sim {
namespace {

// A menu with the cases a pick has to tell apart: a check item without a mark, a separator, a
// disabled item, a marked check item one level down and a plain item.
std::vector<MenuItem> menu_items()
{
    MenuItem sub{.kind = MenuItemKind::submenu, .text = "More"};
    sub.children = {{.kind = MenuItemKind::check, .id = "deep", .text = "Deep", .checked = true}};
    return {{.kind = MenuItemKind::check, .id = "dnd", .text = "Do not disturb"},
            {.kind = MenuItemKind::separator},
            {.kind = MenuItemKind::plain, .id = "off", .text = "Off", .enabled = false},
            std::move(sub),
            {.kind = MenuItemKind::plain, .id = "quit", .text = "Quit"}};
}

TEST(SimTray, APickFlipsACheckItemBeforeTheHandlerHearsOfIt)
{
    SimSystem system(UserFolders{"/c", "/d", "/k", "/l"});
    auto& tray = system.sim_tray();
    auto menu = tray.build_menu(menu_items());
    ASSERT_TRUE(menu);
    std::vector<std::string> picks;
    std::vector<bool> marks_seen;
    auto icon = tray.create_icon({.id = "tray",
                                  .menu = *menu,
                                  .on_menu_pick = [&](std::string_view id) {
                                      picks.emplace_back(id);
                                      // Reads the mark of "dnd" on every pick, whichever item was
                                      // picked; the first entry shows whether the flip came before
                                      // the handler.
                                      marks_seen.push_back(*(*menu)->check_item("dnd")->is_checked());
                                  }});
    ASSERT_TRUE(icon);
    auto sim_icon = tray.icon("tray");
    EXPECT_TRUE(sim_icon->pick("dnd"));
    EXPECT_TRUE(sim_icon->pick("deep"));
    EXPECT_TRUE(sim_icon->pick("quit"));
    EXPECT_FALSE(sim_icon->pick("off")) << "disabled";
    EXPECT_FALSE(sim_icon->pick("")) << "a separator has no id to pick";
    EXPECT_FALSE(sim_icon->pick("none"));
    EXPECT_EQ(picks, (std::vector<std::string>{"dnd", "deep", "quit"}));
    EXPECT_EQ(marks_seen.front(), true);
    // "deep" was built with its mark on, so one pick leaves it off.
    EXPECT_FALSE(sim_icon->menu()->find("deep")->checked);
    EXPECT_EQ((*menu)->check_item("quit"), nullptr);

    EXPECT_FALSE(tray.create_icon({.id = "tray"})) << "one icon per id";
    system.close_all();
    EXPECT_EQ(tray.icon("tray"), nullptr);
    // `icon` still owns the object after close_all, but its setters now answer with an error.
    EXPECT_FALSE((*icon)->set_tooltip("x"));
}

TEST(SimTray, FailuresAsTheTestAsksForThem)
{
    SimSystem system(UserFolders{"/c", "/d", "/k", "/l"});
    auto& tray = system.sim_tray();
    tray.fail_menu_builds("no menus");
    EXPECT_EQ(tray.build_menu({}).error(), "no menus");
    tray.fail_icon_creations("no host");
    EXPECT_EQ(tray.create_icon({.id = "tray"}).error(), "no host");
    // A refused build returns before the counter moves.
    EXPECT_EQ(tray.menus_built(), 0);
}

TEST(SimTaskbar, OverlaysAndTheWindowsAbove)
{
    SimSystem system(UserFolders{"/c", "/d", "/k", "/l"});
    Taskbar& taskbar = *system.taskbar();
    RgbaPicture picture{1, 1, {1, 2, 3, 4}};
    ASSERT_TRUE(taskbar.set_overlay("main", picture));
    EXPECT_EQ(system.sim_taskbar().overlay("main"), picture);
    ASSERT_TRUE(taskbar.remove_overlay("main"));
    EXPECT_EQ(system.sim_taskbar().overlay("main"), std::nullopt);

    system.sim_taskbar().set_windows_above(WindowsAbove{.above = std::vector<DesktopWindow>(5)});
    // Five windows are set and the limit is 3, so three come back.
    EXPECT_EQ(taskbar.windows_above("main", 3)->above.size(), 3u);
    EXPECT_EQ(taskbar.foreground_class_name(), std::nullopt);
}

} // namespace
} // namespace ombrix::platform::sim
