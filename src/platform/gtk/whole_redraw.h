#pragma once

#include "platform/gtk/gobject_ptr.h"

#include <gtk/gtk.h>

namespace ombrix::platform::gtk {

// Makes a web view redraw all of itself after GTK asked it for a part only. The engine's accelerated views
// paint a part from the wrong rows of their frame when GDK reads the frame back in software (X11 with no GL
// window, as under Xvfb or with no compositor), so what a closed tooltip, menu or drag image uncovered stayed
// blank until the page drew again; a whole redraw paints right. The connection ends with the view or when
// dropped. Main thread only.
[[nodiscard]] SignalConnection redraw_whole_after_partial(GtkWidget* view);

} // namespace ombrix::platform::gtk
