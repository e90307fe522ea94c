#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/webview.h"

#include <gtk/gtk.h>

#include <array>
#include <functional>

namespace ombrix::platform::gtk {

// The corners and the hole of one view on a window's stage. Four pass-through drawing areas above the view
// paint its corners in the backdrop colour. On X11 the view's overlay window is made native and shaped, so the
// hole shows the chrome beneath; the corner areas are then native and shaped too, since a client-side window
// beneath a native one is drawn over. Wayland has no native child windows, and a client-side window ignores a
// shape: there is no hole there. Main thread only.
class StageShape {
public:
    // `view_rect`: where the view lies on the stage now.
    StageShape(GtkOverlay* stage, GtkWidget* view, std::function<GdkRectangle()> view_rect);
    StageShape(const StageShape&) = delete;
    StageShape& operator=(const StageShape&) = delete;
    ~StageShape();

    // False when a hole was asked for and this display cannot make one; the corners are set either way.
    bool set(const ViewShape& shape);
    void set_visible(bool visible);
    // The view went below its siblings: its corners follow it, just above it.
    void follow_to_bottom();

    // Whether the display lets a view have a hole (X11).
    static bool cut_out_possible();

private:
    static gboolean on_child_position(GtkOverlay*, GtkWidget*, GdkRectangle*, gpointer);
    static gboolean on_draw(GtkWidget*, cairo_t*, gpointer);
    static void on_corner_allocated(GtkWidget*, GdkRectangle*, gpointer);
    static void on_view_allocated(GtkWidget*, GdkRectangle*, gpointer);
    int corner_size() const;
    int corner_index(GtkWidget* widget) const;
    void make_corners();
    void shape_corner(int index);
    void shape_view();

    GtkOverlay* m_stage;
    GtkWidget* m_view;
    std::function<GdkRectangle()> m_view_rect;
    ViewShape m_shape;
    bool m_visible = true;
    bool m_view_shaped = false;
    std::array<GtkWidget*, 4> m_corners{}; // owned by the stage, watched weakly
    std::array<SignalConnection, 4> m_draw, m_corner_allocated;
    SignalConnection m_position, m_view_allocated;
};

} // namespace ombrix::platform::gtk
