#pragma once

// The stage the chrome lays out in `set_layout`: four insets, a corner radius and an optional cut-out, in
// logical pixels of "main", as read from the command's `rect` (an object, or an array in key order).

#include "base/json.h"
#include "services/stage_layout.h"
#include "state/value_read.h"

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::commands {

// The record the stage keeps: the reader below gives it to `set_stage_layout` as it is.
using StageRect = LayoutRequest;

inline constexpr double MAX_STAGE_INSET = 4096;
inline constexpr double MAX_STAGE_RADIUS = 32;
inline constexpr double MAX_STAGE_HOLE = 16384;

// `repeated`: the first key that the object's text repeats, found by the caller in the raw text.
ReadResult<StageRect> read_stage_rect(const json::Value& v, const std::optional<std::string>& repeated);

// Non-finite values become 0, then each is clamped into its range.
StageRect normalise_stage_rect(StageRect rect);

} // namespace ombrix::commands
