#pragma once

#include "platform/main_loop.h"
#include "platform/tray.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

class SimCheckItem final : public MenuCheckItem {
public:
    explicit SimCheckItem(MainLoop& loop, bool checked) : m_loop(loop), m_checked(checked) {}
    PlatformResult<void> set_checked(bool checked) override;
    PlatformResult<bool> is_checked() override;
    // Main thread.
    bool checked() const { return m_checked; }
    // How often the program set the mark, whether or not it changed.
    int marks_set() const { return m_marks_set; }

private:
    MainLoop& m_loop;
    bool m_checked;
    int m_marks_set = 0;
};

class SimTrayMenu final : public TrayMenu {
public:
    SimTrayMenu(MainLoop& loop, std::vector<MenuItem> items);
    std::shared_ptr<MenuCheckItem> check_item(std::string_view id) override;

    // The items as built; check marks as they are now.
    std::vector<MenuItem> items() const;
    std::shared_ptr<SimCheckItem> sim_check_item(std::string_view id) const;
    // The item with this id, searched through the submenus; none when there is none.
    std::optional<MenuItem> find(std::string_view id) const;

private:
    std::vector<MenuItem> m_items;
    std::map<std::string, std::shared_ptr<SimCheckItem>, std::less<>> m_checks;
};

class SimTrayIcon final : public TrayIcon {
public:
    SimTrayIcon(MainLoop& loop, TrayIconOptions options);

    const std::string& id() const override { return m_options.id; }
    PlatformResult<void> set_menu(std::shared_ptr<TrayMenu> menu) override;
    PlatformResult<void> set_tooltip(std::string_view tooltip) override;
    PlatformResult<void> set_picture(const RgbaPicture& picture) override;

    // --- for tests (main thread)

    bool alive() const { return m_alive; }
    const std::string& tooltip() const { return m_options.tooltip; }
    const std::optional<RgbaPicture>& picture() const { return m_options.picture; }
    bool menu_on_left_click() const { return m_options.menu_on_left_click; }
    std::shared_ptr<SimTrayMenu> menu() const;
    // Menus, tooltips and pictures given after the icon was made, counted.
    int menus_set() const { return m_menus_set; }
    int tooltips_set() const { return m_tooltips_set; }
    int pictures_set() const { return m_pictures_set; }

    // The user picks the item `id` of the current menu: a check item flips its mark first. Answers false
    // when the menu has no enabled plain or check item with that id.
    bool pick(std::string_view id);
    // The user does something with the icon.
    void fire(const TrayIconEvent& event);
    // A left click: the button's release.
    void left_click();

    // Later calls of the operation named `op` ("set_menu", "set_tooltip", "set_picture") fail with
    // `reason`; an empty reason ends that.
    void fail_operation(const std::string& op, std::string reason);

    void discard() { m_alive = false; }

private:
    PlatformResult<void> enter(const char* op);

    MainLoop& m_loop;
    TrayIconOptions m_options;
    bool m_alive = true;
    int m_menus_set = 0;
    int m_tooltips_set = 0;
    int m_pictures_set = 0;
    std::map<std::string, std::string, std::less<>> m_failing;
};

// The notification area of the simulated desktop: records the icons made and lets a test pick and click.
class SimTray final : public Tray {
public:
    explicit SimTray(MainLoop& loop) : m_loop(loop) {}

    PlatformResult<std::shared_ptr<TrayMenu>> build_menu(const std::vector<MenuItem>& items) override;
    PlatformResult<std::shared_ptr<TrayIcon>> create_icon(TrayIconOptions options) override;

    // --- for tests (main thread)

    std::shared_ptr<SimTrayIcon> icon(std::string_view id) const;
    int menus_built() const { return m_menus_built; }
    // Later menu builds fail with `reason`; an empty reason ends that.
    void fail_menu_builds(std::string reason) { m_menu_failure = std::move(reason); }
    // Later icon creations fail with `reason` (a desktop without a notification area); empty ends that.
    void fail_icon_creations(std::string reason) { m_icon_failure = std::move(reason); }

    // The system's clean-up: every icon goes.
    void close_all();

private:
    void enter(const char* op) const;

    MainLoop& m_loop;
    std::vector<std::shared_ptr<SimTrayIcon>> m_icons;
    int m_menus_built = 0;
    std::string m_menu_failure;
    std::string m_icon_failure;
};

} // namespace ombrix::platform::sim
