#pragma once

// Whether the state readers left a note (a reset, a skip or a left-out record) on this thread.

#include "state/repair_notes.h"

namespace ombrix::fuzz {

inline void forget_notes()
{
    clear_repair_mark();
    clear_left_out_counts();
}

inline bool left_notes()
{
    const auto left_out = left_out_counts();
    return repair_mark() || left_out.services != 0 || left_out.workspaces != 0 || left_out.settings;
}

} // namespace ombrix::fuzz
