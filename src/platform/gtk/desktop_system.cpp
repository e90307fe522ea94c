#include "platform/desktop_system.h"

#include "platform/folders.h"
#include "platform/gtk/gtk_system.h"

#include <gtk/gtk.h>

#include <cstdlib>

namespace ombrix::platform {

std::expected<std::unique_ptr<System>, std::string> create_desktop_system(DesktopSetup setup)
{
    // The window manager and the desktop's notifications group the program's windows by this name.
    g_set_prgname(std::string(APP_IDENTIFIER).c_str());
    g_set_application_name(setup.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x11 || !*x11) && (!wayland || !*wayland))
            return std::unexpected(std::string(
                "Ombrix needs a graphical desktop, and neither DISPLAY nor WAYLAND_DISPLAY is set."));
        return std::unexpected(std::string("Ombrix cannot open the display ") + (wayland && *wayland ? wayland : x11) +
                               ".");
    }
    return std::unique_ptr<System>(std::make_unique<gtk::GtkSystem>(std::move(setup)));
}

} // namespace ombrix::platform
