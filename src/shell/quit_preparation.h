#pragma once

// What is settled before the process ends, whatever the reason, in a fixed order.

#include <chrono>

namespace ombrix {

class App;

inline constexpr std::chrono::milliseconds TOAST_CLEAR_WAIT{100};

// Safe to run more than once: a second run finds nothing left but saves again.
void prepare_quit(App& app);

// Carries out the removals the chrome was holding for undo: at quit the services leave the state and
// their data is deleted at the next start; otherwise each is removed completely now.
void commit_pending_removals(App& app, bool at_quit);

} // namespace ombrix
