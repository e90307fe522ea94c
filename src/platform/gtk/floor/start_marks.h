#pragma once

// Marks of one start-up, for the start-up benchmark, which starts the program and the engine's floor the same
// way and reads the same marks from both: each is a line "mark <name> <microseconds since the Unix epoch>" on
// standard output, so that the benchmark can set it beside the moment it started the process.

#include <webkit2/webkit2.h>

#include <string_view>

namespace ombrix::platform::gtk {

void print_mark(std::string_view name);

// Marks "load-finished" when the view's first load has finished, and "first-frame" at the first tick of the
// window's frame clock after which the view no longer shows one colour only (the blank page before anything
// is painted is the view's background colour): the first painted frame. With OMBRIX_BENCH_FRAME_PNG the
// picture looked at (scaled down by 4) is saved there.
void watch_start_marks(WebKitWebView* view);

} // namespace ombrix::platform::gtk
