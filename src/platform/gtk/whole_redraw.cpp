#include "platform/gtk/whole_redraw.h"

namespace ombrix::platform::gtk {

namespace {

// Set on a view between the whole redraw it was asked for and that redraw.
constexpr const char* ASKED = "ombrix-whole-redraw-asked";

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer)
{
    // The asked-for redraw may come clipped as well (a view reaching past its window's edge): it asks for no
    // other, or such a view would be redrawn in every frame.
    if (g_object_get_data(G_OBJECT(widget), ASKED)) {
        g_object_set_data(G_OBJECT(widget), ASKED, nullptr);
        return FALSE;
    }
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip))
        return FALSE;
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    if (clip.x > 0 || clip.y > 0 || clip.x + clip.width < width || clip.y + clip.height < height) {
        g_object_set_data(G_OBJECT(widget), ASKED, GINT_TO_POINTER(1));
        gtk_widget_queue_draw(widget);
    }
    return FALSE;
}

} // namespace

SignalConnection redraw_whole_after_partial(GtkWidget* view)
{
    return SignalConnection(view, "draw", G_CALLBACK(on_draw), nullptr);
}

} // namespace ombrix::platform::gtk
