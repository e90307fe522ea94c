#pragma once

// Whether a widget shows nothing but one colour yet: before a web view paints anything it shows its background
// colour only. The benchmarks take the first frame after which this is false as the first painted frame.

#include <gtk/gtk.h>

namespace ombrix::platform::gtk {

// The widget is drawn scaled down by 4, which is enough to see a sidebar, a panel or a line of text and cheap
// enough to do after every frame. With `save_png`, a picture that is not one colour is written there.
bool shows_one_colour(GtkWidget* widget, const char* save_png = nullptr);

} // namespace ombrix::platform::gtk
