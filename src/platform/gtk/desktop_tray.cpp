#include "platform/gtk/desktop_tray.h"

#include "platform/gtk/session_bus.h"

#include <libayatana-appindicator/app-indicator.h>

#include <cstdio>
#include <system_error>

namespace ombrix::platform::gtk {

namespace {

// This name has an owner on the session bus while something there takes in status icons.
constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";

// Frees the error after copying its text, so the caller must not touch the pointer again.
std::string reason_of(GError* error, const char* fallback)
{
    std::string text = error && error->message ? error->message : fallback;
    g_clear_error(&error);
    return text;
}

} // namespace

// Turns the "&" style of marking a shortcut letter into GTK's "_" style: "&Open" gives "_Open",
// "Save && quit" gives "Save & quit", and "my_file" gives "my__file", which GTK shows with a
// single underscore.
std::string mnemonic_text(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '&') {
            // The length is tested first, so a "&" at the very end is not read past; it becomes
            // "_" like any single one.
            if (i + 1 < text.size() && text[i + 1] == '&') {
                out.push_back('&');
                ++i;
            } else {
                out.push_back('_');
            }
        } else if (c == '_') {
            out.append("__");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// No connection, a failed call and no answer within a second all count as no host.
bool tray_host_present(GDBusConnection* bus)
{
    if (!bus)
        return false;
    // Asks the bus itself instead of calling the watcher, so a name without an owner is an
    // ordinary "false" and not an error.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", WATCHER),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (!reply)
        return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
}

// --- menus

class DesktopTrayMenu;

// What an item's "activate" reports.
struct Pick {
    // Not owned: the menu holds the picks, and on_activate is what follows this pointer.
    DesktopTrayMenu* menu;
    std::string id;
    bool quiet = false; // the core is setting the mark
};

class DesktopCheckItem final : public MenuCheckItem {
public:
    // Shares the Pick with the menu, so the item and the signal handler see the same `quiet` flag.
    DesktopCheckItem(GtkCheckMenuItem* item, std::shared_ptr<Pick> pick)
        : m_item(GObjectPtr<GtkCheckMenuItem>::share(item)), m_pick(std::move(pick))
    {
    }
    PlatformResult<void> set_checked(bool checked) override
    {
        // GTK activates an item whose mark changes, as if it had been picked.
        m_pick->quiet = true;
        // The signal is emitted inside this call, so the flag has to be up before it and down
        // right after. Left up, it would swallow the user's next real pick.
        gtk_check_menu_item_set_active(m_item.get(), checked);
        m_pick->quiet = false;
        return {};
    }
    PlatformResult<bool> is_checked() override { return static_cast<bool>(gtk_check_menu_item_get_active(m_item.get())); }

private:
    GObjectPtr<GtkCheckMenuItem> m_item;
    std::shared_ptr<Pick> m_pick;
};

class DesktopTrayMenu final : public TrayMenu {
public:
    explicit DesktopTrayMenu(const std::vector<MenuItem>& items)
    {
        GtkWidget* menu = gtk_menu_new();
        // New widgets start with a floating reference; sinking it makes it an owned one, which
        // m_menu then takes over.
        m_menu = GObjectPtr<GtkMenu>::adopt(GTK_MENU(g_object_ref_sink(menu)));
        fill(GTK_MENU_SHELL(menu), items);
    }

    // Also finds check items inside submenus, since all levels enter theirs in one map. An unknown
    // id gives null.
    std::shared_ptr<MenuCheckItem> check_item(std::string_view id) override
    {
        auto it = m_checks.find(std::string(id));
        return it == m_checks.end() ? nullptr : it->second;
    }

    GtkMenu* native() const { return m_menu.get(); }
    // Where picks go while the menu is an icon's.
    void set_pick_handler(std::function<void(std::string_view)> handler) { m_on_pick = std::move(handler); }

private:
    // Calls itself for submenus, so picks, check items and connections of every depth are
    // collected in this one object.
    void fill(GtkMenuShell* shell, const std::vector<MenuItem>& items)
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
                // Set before "activate" is connected below, so the starting mark is not reported
                // as a pick.
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked);
                break;
            case MenuItemKind::plain:
                widget = gtk_menu_item_new_with_mnemonic(label.c_str());
                break;
            case MenuItemKind::submenu: {
                widget = gtk_menu_item_new_with_mnemonic(label.c_str());
                GtkWidget* submenu = gtk_menu_new();
                fill(GTK_MENU_SHELL(submenu), item.children);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
                break;
            }
            }
            // Separators and submenu headings report nothing.
            if (item.kind == MenuItemKind::plain || item.kind == MenuItemKind::check) {
                // A check item has flipped its own mark by the time "activate" reaches us.
                auto& pick = m_picks.emplace_back(std::make_shared<Pick>(Pick{this, item.id}));
                // The handler gets the address of the Pick itself, which stays put when m_picks
                // grows, because the vector holds only pointers to it.
                m_connections.emplace_back(widget, "activate", G_CALLBACK(&DesktopTrayMenu::on_activate), pick.get());
                // If two check items have the same id, the later one is the one check_item finds.
                if (item.kind == MenuItemKind::check)
                    m_checks[item.id] = std::make_shared<DesktopCheckItem>(GTK_CHECK_MENU_ITEM(widget), pick);
            }
            gtk_widget_set_sensitive(widget, item.enabled);
            gtk_widget_show(widget);
            gtk_menu_shell_append(shell, widget);
        }
    }

    static void on_activate(GtkMenuItem*, gpointer data)
    {
        auto* pick = static_cast<Pick*>(data);
        if (pick->quiet)
            return;
        // Calls a copy, so a handler that gives the menu another handler does not destroy the
        // function that is running. A menu no icon uses has an empty one, and the pick is dropped.
        if (auto handler = pick->menu->m_on_pick)
            handler(pick->id);
    }

    GObjectPtr<GtkMenu> m_menu;
    std::map<std::string, std::shared_ptr<MenuCheckItem>> m_checks;
    std::vector<std::shared_ptr<Pick>> m_picks;
    std::function<void(std::string_view)> m_on_pick;
    // Declared last, so destroyed first, while the picks its handlers point to still exist.
    std::vector<SignalConnection> m_connections;
};

// Null for a TrayMenu of any other kind.
GtkMenu* native_menu(TrayMenu& menu)
{
    auto* desktop = dynamic_cast<DesktopTrayMenu*>(&menu);
    return desktop ? desktop->native() : nullptr;
}

// --- icons

class DesktopTrayIcon final : public TrayIcon {
public:
    // Keeps only the id and the callback. Menu, tooltip and picture are applied by start, which
    // can report a failure.
    DesktopTrayIcon(TrayIconOptions options, std::filesystem::path folder, int& pictures)
        : m_id(std::move(options.id)), m_on_pick(std::move(options.on_menu_pick)), m_folder(std::move(folder)),
          m_pictures(pictures)
    {
        m_indicator = GObjectPtr<AppIndicator>::adopt(
            app_indicator_new(m_id.c_str(), "application-default-icon", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    }

    // Does nothing more if the icon was already taken away by remove.
    ~DesktopTrayIcon() override { remove(); }

    // Makes the icon visible as the last step, so a failure on the way leaves nothing half set up
    // on screen. Without a picture the indicator keeps its default icon name.
    PlatformResult<void> start(const TrayIconOptions& options)
    {
        if (!options.menu)
            return std::unexpected(std::string("a tray icon needs a menu"));
        if (auto r = set_menu(options.menu); !r)
            return r;
        (void)set_tooltip(options.tooltip);
        if (options.picture)
            if (auto r = set_picture(*options.picture); !r)
                return r;
        app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
        return {};
    }

    const std::string& id() const override { return m_id; }

    PlatformResult<void> set_menu(std::shared_ptr<TrayMenu> menu) override
    {
        if (!m_indicator)
            return std::unexpected(std::string("the tray icon is gone"));
        // The cast also fails for a null menu, which gets the same error.
        auto desktop = std::dynamic_pointer_cast<DesktopTrayMenu>(menu);
        if (!desktop)
            return std::unexpected(std::string("the menu was not built by this tray"));
        // Picks in the menu being replaced must no longer reach this icon. Giving the same menu
        // again works too: its handler is cleared here and set again below.
        if (m_menu)
            m_menu->set_pick_handler(nullptr);
        m_menu = std::move(desktop);
        // Captures a bare `this`, which is why remove has to clear the handler before the icon
        // goes.
        m_menu->set_pick_handler([this](std::string_view id) {
            if (auto handler = m_on_pick)
                handler(id);
        });
        app_indicator_set_menu(m_indicator.get(), m_menu->native());
        return {};
    }

    // The view need not end in a zero, so its text is copied into a string for the C call.
    PlatformResult<void> set_tooltip(std::string_view tooltip) override
    {
        if (!m_indicator)
            return std::unexpected(std::string("the tray icon is gone"));
        // StatusNotifierItem hosts show the title where other trays show a tooltip.
        app_indicator_set_title(m_indicator.get(), std::string(tooltip).c_str());
        return {};
    }

    PlatformResult<void> set_picture(const RgbaPicture& picture) override
    {
        if (!m_indicator)
            return std::unexpected(std::string("the tray icon is gone"));
        // Four bytes per pixel without padding: 22 by 22 pixels need exactly 1936 bytes. The
        // product is computed as size_t, so large sides do not overflow a narrower type.
        if (picture.width == 0 || picture.height == 0 ||
            picture.rgba.size() != std::size_t(picture.width) * picture.height * 4)
            return std::unexpected(std::string("the tray picture's size does not match its pixels"));
        // Hosts keep pictures by name, so every picture gets a name of its own; the one before goes.
        auto path = m_folder / ("tray-" + std::to_string(::getpid()) + "-" + std::to_string(++m_pictures) + ".png");
        GBytes* bytes = g_bytes_new(picture.rgba.data(), picture.rgba.size());
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(picture.width),
                                                      int(picture.height), int(picture.width * 4));
        // The pixbuf keeps a reference of its own to the pixels, so ours can go at once.
        g_bytes_unref(bytes);
        GError* error = nullptr;
        bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
        g_object_unref(pixbuf);
        // The icon still uses the picture it had, whose file has not been touched.
        if (!saved)
            return std::unexpected("the tray picture could not be written: " + reason_of(error, "unknown error"));
        // The indicator is switched to the new file before the old one is deleted, so the name it
        // holds refers to an existing file.
        app_indicator_set_icon_full(m_indicator.get(), path.c_str(), m_id.c_str());
        std::error_code ignored;
        if (!m_picture_file.empty())
            std::filesystem::remove(m_picture_file, ignored);
        m_picture_file = path;
        return {};
    }

    // Can be called repeatedly: the empty m_indicator marks the icon as gone, both here and in the
    // setters.
    void remove()
    {
        if (!m_indicator)
            return;
        app_indicator_set_status(m_indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
        // The menu may live on with other owners, so it must not keep a handler that points to
        // this icon.
        if (m_menu)
            m_menu->set_pick_handler(nullptr);
        m_indicator.reset();
        std::error_code ignored;
        if (!m_picture_file.empty())
            std::filesystem::remove(m_picture_file, ignored);
    }

private:
    std::string m_id;
    std::function<void(std::string_view)> m_on_pick;
    std::filesystem::path m_folder;
    // The tray's counter, shared by its icons, so two icons do not write to the same file. The
    // process number in the name keeps separate processes apart.
    int& m_pictures;
    std::filesystem::path m_picture_file;
    std::shared_ptr<DesktopTrayMenu> m_menu;
    GObjectPtr<AppIndicator> m_indicator;
};

// --- the tray

DesktopTray::DesktopTray(std::filesystem::path picture_folder, std::optional<RgbaPicture> default_picture)
    : m_folder(std::move(picture_folder)), m_default_picture(std::move(default_picture))
{
}

DesktopTray::~DesktopTray()
{
    // Icons still held elsewhere refer to this object's picture counter. Once closed, they return
    // before using it.
    close_all();
}

PlatformResult<std::shared_ptr<TrayMenu>> DesktopTray::build_menu(const std::vector<MenuItem>& items)
{
    return std::shared_ptr<TrayMenu>(std::make_shared<DesktopTrayMenu>(items));
}

PlatformResult<std::shared_ptr<TrayIcon>> DesktopTray::create_icon(TrayIconOptions options)
{
    GError* error = nullptr;
    auto bus = GObjectPtr<GDBusConnection>::adopt(session_bus(&error));
    if (!bus)
        return std::unexpected("no notification area: no session bus (" + reason_of(error, "unknown error") + ")");
    if (!tray_host_present(bus.get()))
        return std::unexpected(std::string("no notification area: nothing on this desktop shows tray icons "
                                           "(no StatusNotifierWatcher on the session bus)"));
    std::error_code made;
    std::filesystem::create_directories(m_folder, made);
    if (made)
        return std::unexpected("no folder for the tray picture: " + made.message());
    if (!options.picture)
        options.picture = m_default_picture;

    auto icon = std::make_shared<DesktopTrayIcon>(options, m_folder, m_pictures);
    if (auto started = icon->start(options); !started)
        return std::unexpected(started.error());
    std::erase_if(m_icons, [](const auto& weak) { return weak.expired(); });
    m_icons.push_back(icon);
    return std::shared_ptr<TrayIcon>(icon);
}

void DesktopTray::close_all()
{
    // Icons whose owners have let go are skipped. The cast needs no check, because create_icon
    // puts only DesktopTrayIcon objects in the list.
    for (auto& weak : m_icons)
        if (auto icon = weak.lock())
            std::static_pointer_cast<DesktopTrayIcon>(icon)->remove();
    m_icons.clear();
}

} // namespace ombrix::platform::gtk
