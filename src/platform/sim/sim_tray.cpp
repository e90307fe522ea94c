/*
 * Keeps a simulated notification area in memory: menus are built from item lists, icons hold the
 * current menu, tooltip and picture, and a pick or click runs the callbacks given with the icon. A
 * menu turns its check items into shared mark objects, which the program, the menu and a simulated
 * pick then all work on. Operations that reach `require_main_thread` abort the process on another
 * thread, as this state has no lock. An icon needs a menu before a pick can succeed, and once
 * discarded it refuses changes and ignores events.
 */
#include "platform/sim/sim_tray.h"

#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

namespace {

// Ends the process instead of returning an error, so a call from the wrong thread cannot pass for
// an ordinary failure.
void require_main_thread(const MainLoop& loop, const char* what)
{
    if (!loop.on_main_thread()) {
        std::fprintf(stderr, "%s called off the main thread\n", what);
        std::abort();
    }
}

// Searches depth first in menu order, so the first of two equal ids wins. A submenu is entered but
// never returned itself, and a separator is passed over whatever `id` is. The pointer leads into
// `items` and lasts only as long as that list stays unchanged.
const MenuItem* find_in(const std::vector<MenuItem>& items, std::string_view id)
{
    for (const auto& item : items) {
        if (item.kind == MenuItemKind::submenu) {
            if (const auto* found = find_in(item.children, id))
                return found;
        } else if (item.kind != MenuItemKind::separator && item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

PlatformResult<void> SimCheckItem::set_checked(bool checked)
{
    require_main_thread(m_loop, "SimCheckItem::set_checked");
    m_checked = checked;
    ++m_marks_set;
    return {};
}

PlatformResult<bool> SimCheckItem::is_checked()
{
    require_main_thread(m_loop, "SimCheckItem::is_checked");
    return m_checked;
}

SimTrayMenu::SimTrayMenu(MainLoop& loop, std::vector<MenuItem> items) : m_items(std::move(items))
{
    // The lambda takes itself as `self` because it has no name of its own to recurse by.
    auto collect = [&](auto& self, const std::vector<MenuItem>& level) -> void {
        for (const auto& item : level) {
            // `emplace` keeps an existing entry, so check items with the same id share the mark of
            // the first.
            if (item.kind == MenuItemKind::check)
                m_checks.emplace(item.id, std::make_shared<SimCheckItem>(loop, item.checked));
            else if (item.kind == MenuItemKind::submenu)
                self(self, item.children);
        }
    };
    collect(collect, m_items);
}

std::shared_ptr<MenuCheckItem> SimTrayMenu::check_item(std::string_view id)
{
    return sim_check_item(id);
}

std::shared_ptr<SimCheckItem> SimTrayMenu::sim_check_item(std::string_view id) const
{
    auto it = m_checks.find(id);
    return it == m_checks.end() ? nullptr : it->second;
}

std::vector<MenuItem> SimTrayMenu::items() const
{
    // Marks are written into a copy; `m_items` keeps the values from the build. The constructor
    // walked the same tree, so each check item has an entry in `m_checks` and the lookup below
    // needs no null test.
    auto copy = m_items;
    auto mark = [&](auto& self, std::vector<MenuItem>& level) -> void {
        for (auto& item : level) {
            if (item.kind == MenuItemKind::check)
                item.checked = sim_check_item(item.id)->checked();
            else if (item.kind == MenuItemKind::submenu)
                self(self, item.children);
        }
    };
    mark(mark, copy);
    return copy;
}

std::optional<MenuItem> SimTrayMenu::find(std::string_view id) const
{
    // `find_in` points into this local list, so the item is copied out before the list ends.
    auto current = items();
    if (const auto* item = find_in(current, id))
        return *item;
    return std::nullopt;
}

SimTrayIcon::SimTrayIcon(MainLoop& loop, TrayIconOptions options) : m_loop(loop), m_options(std::move(options)) {}

// Tests the thread, then whether the icon is alive, then a failure set under the bare name `op`.
// The setters change and count only after this passes, so a refused call leaves the icon as it
// was.
PlatformResult<void> SimTrayIcon::enter(const char* op)
{
    require_main_thread(m_loop, op);
    if (!m_alive)
        return std::unexpected(std::string("the tray icon is gone"));
    if (auto it = m_failing.find(op); it != m_failing.end())
        return std::unexpected(it->second);
    return {};
}

PlatformResult<void> SimTrayIcon::set_menu(std::shared_ptr<TrayMenu> menu)
{
    if (auto entered = enter("set_menu"); !entered)
        return entered;
    m_options.menu = std::move(menu);
    ++m_menus_set;
    return {};
}

PlatformResult<void> SimTrayIcon::set_tooltip(std::string_view tooltip)
{
    if (auto entered = enter("set_tooltip"); !entered)
        return entered;
    m_options.tooltip = std::string(tooltip);
    ++m_tooltips_set;
    return {};
}

PlatformResult<void> SimTrayIcon::set_picture(const RgbaPicture& picture)
{
    if (auto entered = enter("set_picture"); !entered)
        return entered;
    m_options.picture = picture;
    ++m_pictures_set;
    return {};
}

// The cast is unchecked: it holds only for menus of type SimTrayMenu, such as those from
// SimTray::build_menu.
std::shared_ptr<SimTrayMenu> SimTrayIcon::menu() const
{
    return std::static_pointer_cast<SimTrayMenu>(m_options.menu);
}

bool SimTrayIcon::pick(std::string_view id)
{
    require_main_thread(m_loop, "SimTrayIcon::pick");
    // Holding the menu here keeps it alive should the callback replace it through set_menu.
    auto current = menu();
    if (!m_alive || !current)
        return false;
    auto item = current->find(id);
    if (!item || !item->enabled)
        return false;
    // The mark flips before the callback, so a handler that asks the check item sees the new
    // state. The flip goes through set_checked and therefore counts in marks_set.
    if (item->kind == MenuItemKind::check) {
        auto check = current->sim_check_item(id);
        (void)check->set_checked(!check->checked());
    }
    if (m_options.on_menu_pick)
        m_options.on_menu_pick(id);
    return true;
}

void SimTrayIcon::fire(const TrayIconEvent& event)
{
    require_main_thread(m_loop, "SimTrayIcon::fire");
    if (m_alive && m_options.on_icon_event)
        m_options.on_icon_event(event);
}

void SimTrayIcon::left_click()
{
    fire(TrayIconEvent{.kind = TrayIconEventKind::click, .button = MouseButton::left, .state = ButtonState::up});
}

void SimTrayIcon::fail_operation(const std::string& op, std::string reason)
{
    if (reason.empty())
        m_failing.erase(op);
    else
        m_failing[op] = std::move(reason);
}

void SimTray::enter(const char* op) const
{
    require_main_thread(m_loop, op);
}

PlatformResult<std::shared_ptr<TrayMenu>> SimTray::build_menu(const std::vector<MenuItem>& items)
{
    enter("SimTray::build_menu");
    if (!m_menu_failure.empty())
        return std::unexpected(m_menu_failure);
    ++m_menus_built;
    return std::shared_ptr<TrayMenu>(std::make_shared<SimTrayMenu>(m_loop, items));
}

PlatformResult<std::shared_ptr<TrayIcon>> SimTray::create_icon(TrayIconOptions options)
{
    enter("SimTray::create_icon");
    if (!m_icon_failure.empty())
        return std::unexpected(m_icon_failure);
    // Only live icons block an id: after close_all the same id can be used again, while the dead
    // icon stays in the list.
    for (const auto& icon : m_icons)
        if (icon->alive() && icon->id() == options.id)
            return std::unexpected("a tray icon with the id " + options.id + " exists already");
    auto icon = std::make_shared<SimTrayIcon>(m_loop, std::move(options));
    m_icons.push_back(icon);
    return std::shared_ptr<TrayIcon>(icon);
}

std::shared_ptr<SimTrayIcon> SimTray::icon(std::string_view id) const
{
    for (const auto& icon : m_icons)
        if (icon->alive() && icon->id() == id)
            return icon;
    return nullptr;
}

void SimTray::close_all()
{
    for (auto& icon : m_icons)
        icon->discard();
}

} // namespace ombrix::platform::sim
