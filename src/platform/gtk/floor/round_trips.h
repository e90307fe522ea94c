#pragma once

// Command round trips for the benchmark, the same in the program and in the engine's floor: from the page,
// `calls` invokes of get_state at once, timed from the first call to the last answer, `rounds` times. Each
// round prints a line "round-trip <page ms> <posting ms> <backlog ms> <delivery ms>": the whole round as the
// page saw it; from its start to the last call reaching the handler; from there to the last answer given; and
// from there to the page having every answer. Then "round-trips-done".

#include <webkit2/webkit2.h>

namespace ombrix::platform::gtk {

// Any thread: a call reached the command handler, or was answered.
void note_call_arrived();
void note_call_answered();
void note_handler_time(gint64 microseconds);

// The calls and rounds asked for by OMBRIX_BENCH_CALLS and OMBRIX_BENCH_ROUNDS; 0 calls when not asked.
int round_trip_calls();

// Starts the rounds on the main thread, a second after it is called (the page's own start-up settles).
void start_round_trips(WebKitWebView* view);

} // namespace ombrix::platform::gtk
