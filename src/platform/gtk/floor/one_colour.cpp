/*
 * Draws the widget into a small off-screen picture and compares its pixels with the top left one,
 * so the caller need not say what the background colour is.
 */
#include "platform/gtk/floor/one_colour.h"

#include <cstdlib>

namespace ombrix::platform::gtk {

namespace {
constexpr int SCALE = 4;
constexpr int TOLERANCE = 6; // per channel, for the blending of the scaled picture
} // namespace

bool shows_one_colour(GtkWidget* widget, const char* save_png)
{
    const int width = gtk_widget_get_allocated_width(widget) / SCALE;
    const int height = gtk_widget_get_allocated_height(widget) / SCALE;
    // A widget of 7 by 7 scales to 1 by 1, too little to compare, and counts as one colour.
    if (width < 2 || height < 2)
        return true;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 1.0 / SCALE, 1.0 / SCALE);
    gtk_widget_draw(widget, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    bool one = true;
    // Each byte is held against the same channel of the first pixel: a difference of 6 passes, 7
    // ends both loops.
    for (int y = 0; y < height && one; ++y)
        for (int x = 0; x < width * 4 && one; ++x)
            one = std::abs(int(data[y * stride + x]) - int(data[x % 4])) <= TOLERANCE;
    if (save_png && !one)
        cairo_surface_write_to_png(surface, save_png);
    cairo_surface_destroy(surface);
    return one;
}

} // namespace ombrix::platform::gtk
