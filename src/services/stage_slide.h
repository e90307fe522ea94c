#pragma once

// The slide of the stage from one record to another, one placement per display refresh, while the page
// moves its own toolbar over the same time.

#include "platform/webview.h"
#include "shell/shared_records.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace ombrix {

class App;

// What a slide needs from the set_layout that started it.
struct SlideJob {
    std::shared_ptr<platform::WebView> view;
    std::uint64_t generation = 0;
    std::uint32_t animate_ms = 0;
    StageInsets target;
    // The placed stage before the layout.
    StageInsets start;
    std::string service_id;
};

inline constexpr std::chrono::milliseconds MAX_SLIDE{1000};
inline constexpr std::chrono::milliseconds FRAME_FALLBACK{8};
// The insets of a narrowing stage, and the cut-out, start moving this long after the first frame.
inline constexpr std::chrono::milliseconds NARROWING_INSET_DELAY{14};
inline constexpr std::chrono::milliseconds CUT_OUT_DELAY{21};

// The cubic Bézier curve through (0.2, 0) and (0, 1), as CSS cubic-bezier(0.2, 0, 0, 1): progress 0..1 →
// eased progress.
double ease_layout(double progress);

// The insets and radius move by `eased`; the cut-out's x only when both records have a cut-out; the rest is
// the target's.
StageInsets lerp_stage(const StageInsets& start, const StageInsets& target, double eased);

// The slide thread's body. Ends at its next frame once a newer layout has raised the generation.
void slide_stage(App& app, const SlideJob& job);

// The message that has the page slide its toolbar (fromW, toW, duration and page delay in ms, dx, dx0).
std::string slide_page_message(double from_width, double to_width, std::uint32_t duration_ms, std::uint32_t delay_ms,
                               double dx, double dx0);

} // namespace ombrix
