#include "platform/desktop_system.h"

#include "platform/folders.h"
#include "platform/gtk/gtk_system.h"
#include "platform/gtk/page_rendering.h"

#include <gtk/gtk.h>

namespace ombrix::platform {

std::expected<std::unique_ptr<System>, std::string> create_desktop_system(DesktopSetup setup)
{
    // The window manager and the desktop's notifications group the program's windows by this name.
    g_set_prgname(std::string(APP_IDENTIFIER).c_str());
    g_set_application_name(setup.product_name.c_str());
    // Here, with no other thread yet and before the engine starts a process.
    gtk::choose_page_rendering();
    // The display is opened later (GtkSystem::open_desktop): a launch that only hands over needs none.
    return std::unique_ptr<System>(std::make_unique<gtk::GtkSystem>(std::move(setup)));
}

} // namespace ombrix::platform
