#pragma once

// The notification area through libayatana-appindicator (StatusNotifierItem). Such an icon shows its menu
// on any click and tells the program of no click of its own: on_icon_event is never called, and
// menu_on_left_click cannot be honoured. The icon's picture reaches the desktop as a file, since the
// protocol names pictures by path.

#include "platform/desktop_system.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::gtk {

// A menu text with "&" access keys written with GTK's "_" mnemonics instead ("&&" is a literal "&", and a
// literal "_" is doubled).
std::string mnemonic_text(std::string_view text);

// Whether a tray host (a StatusNotifierWatcher) answers on `bus`; false without a bus.
bool tray_host_present(GDBusConnection* bus);

// The GTK menu behind a menu this tray built; null for any other.
GtkMenu* native_menu(TrayMenu& menu);

// Main thread only.
class DesktopTray final : public Tray {
public:
    // Pictures are written into `picture_folder`; `default_picture` is the icon's when none is given.
    DesktopTray(std::filesystem::path picture_folder, std::optional<RgbaPicture> default_picture);
    ~DesktopTray() override;

    PlatformResult<std::shared_ptr<TrayMenu>> build_menu(const std::vector<MenuItem>& items) override;
    PlatformResult<std::shared_ptr<TrayIcon>> create_icon(TrayIconOptions options) override;

    // Every icon leaves the notification area.
    void close_all();

private:
    std::filesystem::path m_folder;
    std::optional<RgbaPicture> m_default_picture;
    std::vector<std::weak_ptr<TrayIcon>> m_icons;
    int m_pictures = 0;
};

} // namespace ombrix::platform::gtk
