/*
 * Checks the tray's text conversion from a table, then its icon and menus over a session bus.
 * FakeWatcher plays the desktop's side: it owns the watcher's name and records registrations,
 * while the icon test reaches the GTK menu through native_menu and activates its items by hand.
 * The bus works through the main loop, so that test waits with run_until before it relies on the
 * host. Without a session bus the fixture skips its tests.
 */
#include "desktop_test_support.h"

#include "platform/gtk/desktop_tray.h"

#include <string>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

TEST(TrayText, AccessKeysBecomeMnemonics)
{
    // Pairs are read from left to right: "&&&x" is a literal "&" and then an access key, so "&_x".
    // A lone "&" at the end still turns into "_".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"&Open", "_Open"},
        {"Tom && Jerry (3)", "Tom & Jerry (3)"},
        {"snake_case", "snake__case"},
        {"Quit", "Quit"},
        {"&&&x", "&_x"},
        {"trailing &", "trailing _"},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(mnemonic_text(text), label) << text;
}

// A notification-area host as little as libayatana needs: the watcher's name and its register method.
class FakeWatcher {
public:
    // The object is registered before the name is asked for, so a client that sees the name can
    // call the object at once. The watcher's own address goes along as user data, so it has to
    // stay in place until the destructor has unregistered the object.
    explicit FakeWatcher(GDBusConnection* bus) : m_bus(bus)
    {
        static const char* XML = R"(<node><interface name="org.kde.StatusNotifierWatcher">
            <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
            <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
            <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
            <property name="ProtocolVersion" type="i" access="read"/>
            <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
          </interface></node>)";
        m_info = g_dbus_node_info_new_for_xml(XML, nullptr);
        static const GDBusInterfaceVTable VTABLE = {&FakeWatcher::on_call, &FakeWatcher::on_property, nullptr, {}};
        m_object = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", m_info->interfaces[0], &VTABLE,
                                                     this, nullptr, nullptr);
        m_name = g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
    }
    ~FakeWatcher()
    {
        g_bus_unown_name(m_name);
        g_dbus_connection_unregister_object(m_bus, m_object);
        g_dbus_node_info_unref(m_info);
    }

    std::vector<std::string> items;

private:
    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
    {
        if (std::string_view(method) == "RegisterStatusNotifierItem") {
            // The format "(&s)" lends a pointer into the parameters, which go away after the call;
            // emplace_back makes the copy that the test reads later.
            const char* item = nullptr;
            g_variant_get(parameters, "(&s)", &item);
            static_cast<FakeWatcher*>(self)->items.emplace_back(item);
        }
        // Both methods of the interface return nothing, but the caller still waits for a reply:
        // null sends the empty one. A host registration is answered the same way and not recorded.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                                 gpointer)
    {
        std::string_view property(name);
        if (property == "IsStatusNotifierHostRegistered")
            return g_variant_new_boolean(TRUE);
        if (property == "ProtocolVersion")
            return g_variant_new_int32(0);
        return g_variant_new_strv(nullptr, 0);
    }

    GDBusConnection* m_bus;
    GDBusNodeInfo* m_info = nullptr;
    guint m_object = 0;
    guint m_name = 0;
};

class DesktopTrayTest : public testing::DesktopTest {
protected:
    void SetUp() override
    {
        m_bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!m_bus)
            GTEST_SKIP() << "needs a session bus (the test runs under dbus-run-session)";
    }

    std::vector<MenuItem> menu_items() const
    {
        // Flattened by widgets_of this gives six widgets: 0 Open, 1 the separator, 2 Do not
        // disturb, 3 Pause, 4 For 1 hour, 5 Lock. The icon test picks by these numbers, so an item
        // put in here moves them.
        return {
            {.kind = MenuItemKind::plain, .id = "open", .text = "&Open"},
            {.kind = MenuItemKind::separator},
            {.kind = MenuItemKind::check, .id = "dnd", .text = "Do not disturb", .checked = false},
            {.kind = MenuItemKind::submenu, .text = "Pause", .children = {{.kind = MenuItemKind::plain, .id = "pause:hour", .text = "For 1 hour"}}},
            {.kind = MenuItemKind::plain, .id = "lock", .text = "Lock", .enabled = false},
        };
    }

    // The menu's items in order, submenus' items after their parent.
    static std::vector<GtkWidget*> widgets_of(GtkMenu* menu)
    {
        std::vector<GtkWidget*> found;
        // The list is the caller's to free, the widgets in it are the menu's: the pointers
        // returned are good only while the menu lives.
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* l = children; l; l = l->next) {
            auto* widget = GTK_WIDGET(l->data);
            found.push_back(widget);
            if (GTK_IS_MENU_ITEM(widget))
                if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget)))
                    for (auto* w : widgets_of(GTK_MENU(sub)))
                        found.push_back(w);
        }
        g_list_free(children);
        return found;
    }

    GObjectPtr<GDBusConnection> m_bus;
};

TEST_F(DesktopTrayTest, WithoutAHostThereIsNoIconAndTheReasonSaysSo)
{
    Tray* tray = system().tray();
    ASSERT_NE(tray, nullptr);
    auto menu = tray->build_menu(menu_items());
    ASSERT_TRUE(menu.has_value());
    auto icon = tray->create_icon({.id = "tray", .tooltip = "Ombrix", .menu = *menu});
    ASSERT_FALSE(icon.has_value());
    EXPECT_NE(icon.error().find("no notification area"), std::string::npos) << icon.error();
}

TEST_F(DesktopTrayTest, AnIconRegistersWithTheHostAndReportsPicksOfItsMenu)
{
    FakeWatcher watcher(m_bus.get());
    // The name is asked for in the constructor but granted later through the main loop; without
    // this wait create_icon could find no host and fail.
    ASSERT_TRUE(run_until([&] { return tray_host_present(m_bus.get()); }));

    Tray* tray = system().tray();
    auto menu = tray->build_menu(menu_items());
    ASSERT_TRUE(menu.has_value());
    std::vector<std::string> picks;
    auto icon = tray->create_icon({.id = "tray", .tooltip = "Ombrix", .menu = *menu,
                                   .picture = RgbaPicture{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}},
                                   .on_menu_pick = [&](std::string_view id) { picks.emplace_back(id); }});
    ASSERT_TRUE(icon.has_value()) << icon.error();
    EXPECT_TRUE(run_until([&] { return !watcher.items.empty(); }));

    auto widgets = widgets_of(native_menu(**menu));
    ASSERT_EQ(widgets.size(), 6u);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(widgets[0])), "_Open");
    EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(widgets[1]));
    EXPECT_FALSE(gtk_widget_get_sensitive(widgets[5]));

    gtk_menu_item_activate(GTK_MENU_ITEM(widgets[0]));
    gtk_menu_item_activate(GTK_MENU_ITEM(widgets[4])); // in the submenu
    // A check item flips its own mark; a mark set by the core is no pick.
    auto dnd = (*menu)->check_item("dnd");
    ASSERT_TRUE(dnd);
    // The item starts unchecked, so activating it gives true and one pick. set_checked(false) then
    // turns it back without adding a second "dnd" to the picks.
    gtk_menu_item_activate(GTK_MENU_ITEM(widgets[2]));
    EXPECT_EQ(dnd->is_checked(), true);
    ASSERT_TRUE(dnd->set_checked(false));
    EXPECT_EQ(dnd->is_checked(), false);
    EXPECT_EQ(picks, (std::vector<std::string>{"open", "pause:hour", "dnd"}));
    EXPECT_EQ((*menu)->check_item("open"), nullptr);

    // A new menu takes over the picks; the old one reports nothing any more.
    auto next = tray->build_menu({{.kind = MenuItemKind::plain, .id = "quit", .text = "Quit"}});
    ASSERT_TRUE((*icon)->set_menu(*next));
    // The old menu's widget still exists, since menu holds it, so this activation is a real one.
    // Of the two only "quit" may arrive, making 3 + 1 = 4 picks.
    gtk_menu_item_activate(GTK_MENU_ITEM(widgets[0]));
    gtk_menu_item_activate(GTK_MENU_ITEM(widgets_of(native_menu(**next))[0]));
    EXPECT_EQ(picks.back(), "quit");
    EXPECT_EQ(picks.size(), 4u);

    EXPECT_TRUE((*icon)->set_tooltip("Ombrix (3)"));
    // A 2 by 2 picture needs 2 * 2 * 4 = 16 bytes and gets 3, so it is refused; 1 by 1 with 4
    // bytes fits.
    EXPECT_FALSE((*icon)->set_picture(RgbaPicture{2, 2, {1, 2, 3}}).has_value());
    EXPECT_TRUE((*icon)->set_picture(RgbaPicture{1, 1, {1, 2, 3, 255}}));
}

} // namespace
} // namespace ombrix::platform::gtk
