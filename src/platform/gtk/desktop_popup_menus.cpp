#include "platform/gtk/desktop_popup_menus.h"

#include "platform/gtk/desktop_tray.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::gtk {

// One menu on screen: what was picked, and who hears of it once the menu has gone.
struct DesktopPopupMenus::Open {
    GtkWidget* menu = nullptr; // owned by the menu's attach widget until it is destroyed
    std::optional<std::string> picked;
    MenuDone done;
    bool finished = false;
    std::vector<std::unique_ptr<std::string>> ids; // the item ids the "activate" handlers point at
};

namespace {

struct ItemPick {
    DesktopPopupMenus::Open* open;
    const std::string* id;
};

void on_item_activate(GtkMenuItem*, gpointer data)
{
    auto* pick = static_cast<ItemPick*>(data);
    pick->open->picked = *pick->id;
}

void free_pick(gpointer data, GClosure*)
{
    delete static_cast<ItemPick*>(data);
}

void fill(DesktopPopupMenus::Open& open, GtkMenuShell* shell, const std::vector<MenuItem>& items)
{
    for (const auto& item : items) {
        GtkWidget* widget = nullptr;
        std::string label = mnemonic_text(item.text);
        switch (item.kind) {
        case MenuItemKind::separator:
            widget = gtk_separator_menu_item_new();
            break;
        case MenuItemKind::check:
            widget = gtk_check_menu_item_new_with_mnemonic(label.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
            break;
        case MenuItemKind::plain:
            widget = gtk_menu_item_new_with_mnemonic(label.c_str());
            break;
        case MenuItemKind::submenu: {
            widget = gtk_menu_item_new_with_mnemonic(label.c_str());
            GtkWidget* submenu = gtk_menu_new();
            fill(open, GTK_MENU_SHELL(submenu), item.children);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
            break;
        }
        }
        if (item.kind == MenuItemKind::plain || item.kind == MenuItemKind::check) {
            // Connected after the check mark is set, so that setting it is not taken for a pick.
            const auto& id = open.ids.emplace_back(std::make_unique<std::string>(item.id));
            g_signal_connect_data(widget, "activate", G_CALLBACK(on_item_activate), new ItemPick{&open, id.get()},
                                  free_pick, GConnectFlags{});
        }
        gtk_widget_set_sensitive(widget, item.enabled);
        gtk_widget_show(widget);
        gtk_menu_shell_append(shell, widget);
    }
}

// GTK deactivates the menu before it activates the picked item: the answer waits for the loop's next turn,
// by which time both have happened.
gboolean finish_later(gpointer data)
{
    auto* holder = static_cast<std::shared_ptr<DesktopPopupMenus::Open>*>(data);
    auto open = *holder;
    delete holder;
    if (!open->finished) {
        open->finished = true;
        auto done = std::move(open->done);
        if (open->menu)
            gtk_widget_destroy(open->menu);
        open->menu = nullptr;
        if (done)
            done(open->picked);
    }
    return G_SOURCE_REMOVE;
}

void on_deactivate(GtkMenuShell*, gpointer data)
{
    auto* open = static_cast<std::weak_ptr<DesktopPopupMenus::Open>*>(data);
    if (auto alive = open->lock())
        g_idle_add(finish_later, new std::shared_ptr<DesktopPopupMenus::Open>(alive));
}

void free_weak(gpointer data, GClosure*)
{
    delete static_cast<std::weak_ptr<DesktopPopupMenus::Open>*>(data);
}

} // namespace

DesktopPopupMenus::DesktopPopupMenus(std::function<GtkWidget*(std::string_view)> find_view,
                                     std::function<GdkEvent*(std::string_view)> find_trigger)
    : m_find_view(std::move(find_view)), m_find_trigger(std::move(find_trigger))
{
}

DesktopPopupMenus::~DesktopPopupMenus()
{
    if (m_open && !m_open->finished && m_open->menu) {
        m_open->finished = true;
        gtk_widget_destroy(m_open->menu);
    }
}

PlatformResult<void> DesktopPopupMenus::popup(std::string_view webview_label, const std::vector<MenuItem>& items,
                                              MenuPoint at, MenuDone done)
{
    if (items.empty())
        return std::unexpected(std::string("an empty menu cannot be shown"));
    GtkWidget* view = m_find_view(webview_label);
    if (!view || !gtk_widget_get_realized(view))
        return std::unexpected(std::string("the view to show the menu over is not on screen"));
    // Popping a menu down by hand emits no "deactivate": the first menu's answer (none) is sent from here, on
    // the loop's next turn as every answer, or its asker would wait for ever.
    if (m_open && !m_open->finished) {
        if (m_open->menu)
            gtk_menu_popdown(GTK_MENU(m_open->menu));
        g_idle_add(finish_later, new std::shared_ptr<Open>(m_open));
    }

    auto open = std::make_shared<Open>();
    open->done = std::move(done);
    open->menu = gtk_menu_new();
    fill(*open, GTK_MENU_SHELL(open->menu), items);
    gtk_menu_attach_to_widget(GTK_MENU(open->menu), view, nullptr);
    g_signal_connect_data(open->menu, "deactivate", G_CALLBACK(on_deactivate),
                          new std::weak_ptr<Open>(open), free_weak, GConnectFlags{});

    // The point is the view's; a view without a window of its own draws into its parent's.
    GtkAllocation box{};
    gtk_widget_get_allocation(view, &box);
    int x = static_cast<int>(std::lround(at.x));
    int y = static_cast<int>(std::lround(at.y));
    if (!gtk_widget_get_has_window(view)) {
        x += box.x;
        y += box.y;
    }
    GdkRectangle rect{x, y, 1, 1};
    GdkEvent* trigger = m_find_trigger ? m_find_trigger(webview_label) : nullptr;
    gtk_menu_popup_at_rect(GTK_MENU(open->menu), gtk_widget_get_window(view), &rect, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, trigger);
    m_open = std::move(open);
    return {};
}

} // namespace ombrix::platform::gtk
