#include "platform/gtk/whole_redraw.h"

namespace ombrix::platform::gtk {

namespace {

gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer)
{
    GdkRectangle clip;
    if (!gdk_cairo_get_clip_rectangle(cr, &clip))
        return FALSE;
    const int width = gtk_widget_get_allocated_width(widget);
    const int height = gtk_widget_get_allocated_height(widget);
    // The redraw queued here asks for the whole view, which does not come back this way.
    if (clip.x > 0 || clip.y > 0 || clip.x + clip.width < width || clip.y + clip.height < height)
        gtk_widget_queue_draw(widget);
    return FALSE;
}

} // namespace

SignalConnection redraw_whole_after_partial(GtkWidget* view)
{
    return SignalConnection(view, "draw", G_CALLBACK(on_draw), nullptr);
}

} // namespace ombrix::platform::gtk
