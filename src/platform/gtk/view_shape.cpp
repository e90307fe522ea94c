/*
 * Rounds the corners of a view with four small drawing areas laid over it in a GtkOverlay and, on
 * X11, cuts a hole out of the view's window with a shape region. set stores the shape, makes the
 * corners when first needed and queues a new layout; the overlay then asks on_child_position where
 * they go, and the size-allocate handlers shape the windows again, since the regions depend on the
 * allocated size. Drawing, placing and shaping read the same stored shape. Without X11 the corners
 * are still drawn, but a hole is refused.
 */
#include "platform/gtk/view_shape.h"

#include <gdk/gdkx.h>

#include <cmath>

namespace ombrix::platform::gtk {

namespace {

// The centre of the circle that rounds corner `index` (top-left, top-right, bottom-left, bottom-right), in the
// corner's own pixels.
std::pair<double, double> circle_centre(int index, int n)
{
    double x = (index == 0 || index == 2) ? n : 0;
    double y = (index == 0 || index == 1) ? n : 0;
    return {x, y};
}

// Collects the pixels whose centres lie outside the circle, as one-row runs. For the top-left
// corner with n = 4 the centre is (4, 4): row 0 gives columns 0 and 1 (squared distances 24.5 and
// 18.5 against 16), row 1 gives column 0, and the rest none. The caller destroys the region.
cairo_region_t* outside_circle(int index, int n)
{
    auto [cx, cy] = circle_centre(index, n);
    cairo_region_t* region = cairo_region_create();
    for (int r = 0; r < n; ++r) {
        int start = -1;
        // Goes one column past the edge; that step counts as inside and closes a run that reaches
        // the right side.
        for (int c = 0; c <= n; ++c) {
            double dx = c + 0.5 - cx, dy = r + 0.5 - cy;
            bool outside = c < n && dx * dx + dy * dy > double(n) * n;
            if (outside && start < 0)
                start = c;
            if (!outside && start >= 0) {
                cairo_rectangle_int_t run{start, r, c - start, 1};
                cairo_region_union_rectangle(region, &run);
                start = -1;
            }
        }
    }
    return region;
}

// The rectangle with rounded corners, row by row.
void subtract_rounded(cairo_region_t* region, const LogicalRect& hole, double radius)
{
    int top = int(std::lround(hole.y));
    int bottom = int(std::lround(hole.y + hole.height));
    double left = hole.x, right = hole.x + hole.width;
    // At most half the shorter side: a 100 by 40 hole with radius 30 gets 20. The hole must not
    // have a negative size, or the bounds of the clamp would be reversed.
    double r = std::clamp(radius, 0.0, std::min(hole.width, hole.height) / 2);
    for (int y = top; y < bottom; ++y) {
        double yc = y + 0.5;
        double d = 0;
        if (yc < hole.y + r)
            d = hole.y + r - yc;
        else if (yc > hole.y + hole.height - r)
            d = yc - (hole.y + hole.height - r);
        // How far the arc moves the row's ends inward. With r = 10 and a hole starting at y = 0,
        // the first row has d = 9.5 and an inset of 10 - sqrt(9.75), about 6.9; rows between the
        // arcs have d = 0 and no inset.
        double inset = r - std::sqrt(std::max(0.0, r * r - d * d));
        int x0 = int(std::lround(left + inset)), x1 = int(std::lround(right - inset));
        if (x1 <= x0)
            continue;
        cairo_rectangle_int_t row{x0, y, x1 - x0, 1};
        cairo_region_subtract_rectangle(region, &row);
    }
}

bool has_hole(const ViewShape& shape)
{
    return shape.cut_out && shape.cut_out->width > 0 && shape.cut_out->height > 0;
}

} // namespace

StageShape::StageShape(GtkOverlay* stage, GtkWidget* view, std::function<GdkRectangle()> view_rect)
    : m_stage(stage), m_view(view), m_view_rect(std::move(view_rect))
{
    m_position = SignalConnection(m_stage, "get-child-position", G_CALLBACK(&StageShape::on_child_position), this);
    m_view_allocated =
        SignalConnection(m_view, "size-allocate", G_CALLBACK(&StageShape::on_view_allocated), this, G_CONNECT_AFTER);
}

// The handlers carry a raw pointer to this object, so they are disconnected before the widgets are
// destroyed. The weak pointers go first too, as they would otherwise write into m_corners later.
// Corners that went with the stage are already null.
StageShape::~StageShape()
{
    m_position.disconnect();
    m_view_allocated.disconnect();
    for (int i = 0; i < 4; ++i) {
        m_draw[i].disconnect();
        m_corner_allocated[i].disconnect();
        if (m_corners[i]) {
            g_object_remove_weak_pointer(G_OBJECT(m_corners[i]), reinterpret_cast<gpointer*>(&m_corners[i]));
            gtk_widget_destroy(m_corners[i]);
        }
    }
}

bool StageShape::cut_out_possible()
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display);
}

int StageShape::corner_size() const
{
    return std::max(0, int(std::lround(m_shape.corner_radius)));
}

// Finds a corner by its widget; -1 tells the handlers that the widget is not one of ours.
int StageShape::corner_index(GtkWidget* widget) const
{
    for (int i = 0; i < 4; ++i)
        if (m_corners[i] == widget)
            return i;
    return -1;
}

bool StageShape::set(const ViewShape& shape)
{
    m_shape = shape;
    // A radius that rounds to 0 makes no corners; existing ones are hidden below and kept for
    // later use.
    if (corner_size() >= 1)
        make_corners();
    for (int i = 0; i < 4; ++i) {
        if (!m_corners[i])
            continue;
        gtk_widget_set_visible(m_corners[i], m_visible && corner_size() >= 1);
        gtk_widget_queue_draw(m_corners[i]);
        shape_corner(i);
    }
    gtk_widget_queue_resize(GTK_WIDGET(m_stage));
    // False only for a hole that cannot be cut here. The view's window then keeps its present
    // shape, while the corners have been updated.
    bool possible = !has_hole(shape) || cut_out_possible();
    if (possible)
        shape_view();
    return possible;
}

void StageShape::set_visible(bool visible)
{
    m_visible = visible;
    for (auto* corner : m_corners)
        if (corner)
            gtk_widget_set_visible(corner, visible && corner_size() >= 1);
}

void StageShape::follow_to_bottom()
{
    // Positions 1 to 4 leave 0, the lowest among the overlay's children, to another one.
    for (int i = 0; i < 4; ++i)
        if (m_corners[i])
            gtk_overlay_reorder_overlay(m_stage, m_corners[i], 1 + i);
}

void StageShape::make_corners()
{
    // The four are made together, so the first stands for all.
    if (m_corners[0])
        return;
    for (int i = 0; i < 4; ++i) {
        GtkWidget* area = gtk_drawing_area_new();
        m_corners[i] = area;
        // The stage may go first, with the window, and its children with it.
        g_object_add_weak_pointer(G_OBJECT(area), reinterpret_cast<gpointer*>(&m_corners[i]));
        m_draw[i] = SignalConnection(area, "draw", G_CALLBACK(&StageShape::on_draw), this);
        m_corner_allocated[i] = SignalConnection(area, "size-allocate", G_CALLBACK(&StageShape::on_corner_allocated),
                                                 this, G_CONNECT_AFTER);
        gtk_overlay_add_overlay(m_stage, area);
        // Clicks on a corner reach the page beneath, as they would on a rounded window.
        gtk_overlay_set_overlay_pass_through(m_stage, area, TRUE);
    }
}

gboolean StageShape::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer data)
{
    auto* self = static_cast<StageShape*>(data);
    int index = self->corner_index(child);
    // FALSE leaves the placing of other children to the overlay's default.
    if (index < 0)
        return FALSE;
    GdkRectangle view = self->m_view_rect();
    // Half the view's sides is the limit, so that corners do not overlap: a view 30 wide with
    // radius 20 gets corners of 15. The drawing and the region take their size from this
    // allocation and follow.
    int n = std::min({self->corner_size(), view.width / 2, view.height / 2});
    n = std::max(n, 1);
    int x = (index == 0 || index == 2) ? view.x : view.x + view.width - n;
    int y = (index == 0 || index == 1) ? view.y : view.y + view.height - n;
    *allocation = GdkRectangle{x, y, n, n};
    return TRUE;
}

gboolean StageShape::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* self = static_cast<StageShape*>(data);
    int index = self->corner_index(widget);
    if (index < 0)
        return FALSE;
    int n = gtk_widget_get_allocated_width(widget);
    auto [cx, cy] = circle_centre(index, n);
    const Rgba& c = self->m_shape.corner_color;
    cairo_rectangle(cr, 0, 0, n, n);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    // The square and the circle overlap, and even-odd leaves out what is covered twice, so just
    // the part of the square outside the circle is painted. The clip removes the rest of the
    // circle, which reaches beyond the square.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, n, n);
    // Without a new sub-path, a line would join the rectangle to the start of the arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, n, 0, 2 * G_PI);
    cairo_fill(cr);
    return TRUE;
}

void StageShape::on_corner_allocated(GtkWidget* widget, GdkRectangle*, gpointer data)
{
    auto* self = static_cast<StageShape*>(data);
    if (int index = self->corner_index(widget); index >= 0)
        self->shape_corner(index);
}

void StageShape::on_view_allocated(GtkWidget*, GdkRectangle*, gpointer data)
{
    static_cast<StageShape*>(data)->shape_view();
}

void StageShape::shape_corner(int index)
{
    GtkWidget* corner = m_corners[index];
    if (!cut_out_possible() || !corner || !gtk_widget_get_realized(corner))
        return;
    // The parent's window is shaped to the painted pixels, so that the square does not hide the
    // page inside the curve.
    GdkWindow* window = gtk_widget_get_parent_window(corner);
    if (!window || !gdk_window_ensure_native(window))
        return;
    int n = gtk_widget_get_allocated_width(corner);
    cairo_region_t* region = outside_circle(index, n);
    gdk_window_shape_combine_region(window, region, 0, 0);
    cairo_region_destroy(region);
}

void StageShape::shape_view()
{
    if (!cut_out_possible() || !gtk_widget_get_realized(m_view))
        return;
    GdkWindow* window = gtk_widget_get_parent_window(m_view);
    if (!window)
        return;
    // A null region removes the shape, which is needed only if one was set before.
    if (!has_hole(m_shape)) {
        if (m_view_shaped)
            gdk_window_shape_combine_region(window, nullptr, 0, 0);
        m_view_shaped = false;
        return;
    }
    if (!gdk_window_ensure_native(window))
        return;
    // Corners drawn by client-side windows would now lie beneath the native view.
    for (int i = 0; i < 4; ++i)
        shape_corner(i);
    // At least one pixel each way, so that the region does not start out empty. The hole is then
    // taken out of the whole, which leaves the part to show.
    cairo_rectangle_int_t whole{0, 0, std::max(1, gtk_widget_get_allocated_width(m_view)),
                                std::max(1, gtk_widget_get_allocated_height(m_view))};
    cairo_region_t* region = cairo_region_create_rectangle(&whole);
    subtract_rounded(region, *m_shape.cut_out, m_shape.cut_out_radius);
    gdk_window_shape_combine_region(window, region, 0, 0);
    cairo_region_destroy(region);
    m_view_shaped = true;
}

} // namespace ombrix::platform::gtk
