/*
 * Puts a handler in front of GTK's own to note the window and time of the newest press that no
 * other program sent. One pair of globals holds it, so a press in another window replaces the
 * earlier one. They have no lock and belong to the main thread.
 */
#include "platform/gtk/real_input.h"

namespace ombrix::platform::gtk {

namespace {

GdkWindow* g_last_toplevel = nullptr;
std::int64_t g_last_time = 0;

void on_event(GdkEvent* event, gpointer)
{
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
        if (!event->any.send_event && event->any.window) {
            // Only compared, never dereferenced: a window gone since cannot match a live one's toplevel.
            g_last_toplevel = gdk_window_get_toplevel(event->any.window);
            g_last_time = g_get_monotonic_time();
        }
        break;
    default:
        break;
    }
    // This handler replaces GTK's, so an event not passed on here would never reach a widget.
    gtk_main_do_event(event);
}

} // namespace

void watch_real_input()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    gdk_event_handler_set(on_event, nullptr, nullptr);
}

std::optional<std::int64_t> last_real_input_in(GdkWindow* toplevel)
{
    if (!toplevel || g_last_toplevel != toplevel)
        return std::nullopt;
    return g_last_time;
}

} // namespace ombrix::platform::gtk
