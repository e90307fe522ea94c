#pragma once

// The newest key or button press that the X server (or the compositor) delivered to one of our windows.
// Events another program sent (send_event) never count: pages may not open windows on their strength.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace ombrix::platform::gtk {

// Once, on the main thread after GTK is up.
void watch_real_input();

// Microseconds of g_get_monotonic_time at the newest real press inside `toplevel`; none when the newest
// press went elsewhere or none came yet. Main thread.
std::optional<std::int64_t> last_real_input_in(GdkWindow* toplevel);

} // namespace ombrix::platform::gtk
