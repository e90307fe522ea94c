/*
 * Turns a layout sent by the chrome into the stage record and puts it into effect.
 * set_stage_layout gathers what it needs from the main thread first, then changes the shared
 * records and the layout generation in one locked section, and last tells the pages and moves the
 * view. The move is either one placement through show_active_service or a slide on its own thread,
 * and the first also serves when that thread cannot start.
 */
#include "services/stage_layout.h"

#include "base/log.h"
#include "services/service_views_record.h"
#include "services/stage.h"
#include "services/stage_slide.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ombrix {

namespace {

// Compared as floating-point numbers: not-a-number differs from everything.
bool same_offset(const StageInsets& a, const StageInsets& b)
{
    // Half the difference of the side insets: 64 and 8 give -28, 240 and 8 give -116. Both sides
    // growing by the same amount leave it unchanged.
    return (a.right - a.left) / 2 == (b.right - b.left) / 2;
}

} // namespace

StageInsets stage_record(const LayoutRequest& request, std::optional<double> window_width, const StageInsets& previous,
                         double zoom)
{
    StageInsets record;
    record.left = request.left;
    record.top = request.top;
    record.right = request.right;
    record.bottom = request.bottom;
    record.radius = request.radius;
    record.zoom = zoom;
    auto [x, y, width, height] = request.hole;
    if (width > 0) {
        if (window_width && *window_width >= 1) {
            // On a width of 1280, a cut-out at x 10 and 300 wide lies 970 from the right edge. One
            // reaching past that edge gets 0 instead of a negative distance.
            record.hole_right = std::max(*window_width - x - width, 0.0);
            record.hole_y = y;
            record.hole_width = width;
            record.hole_height = height;
        } else {
            // All four values come from the previous record, so an old position is never paired
            // with a new size.
            record.hole_right = previous.hole_right;
            record.hole_y = previous.hole_y;
            record.hole_width = previous.hole_width;
            record.hole_height = previous.hole_height;
        }
    } else {
        record.hole_right = x;
        record.hole_y = y;
        record.hole_width = width;
        record.hole_height = height;
    }
    return record;
}

void set_stage_layout(App& app, const LayoutRequest& request, std::optional<std::uint32_t> animate_ms)
{
    std::optional<double> width;
    // Only a cut-out needs the window width. It is fetched before the lock is taken: on_main waits
    // for the main thread, which takes the same lock in apply_stage, so asking under the lock
    // could block both for good.
    if (request.hole[2] > 0) {
        auto size = on_main(app, [&app] { return main_inner_size_now(app); });
        if (size && *size)
            width = (*size)->width;
    }
    auto& shared = app.shared();
    std::vector<std::string> moved;
    std::optional<std::string> active;
    StageInsets record;
    StageInsets start;
    std::uint64_t generation = 0;
    {
        auto guard = shared.lock();
        // Raised together with the records, so a running slide finds the new number at its next
        // frame and stops before it overwrites them.
        generation = ++shared.layout_generation;
        record = stage_record(request, width, shared.stage, shared.state.settings.ui_zoom);
        // Must come before the assignment below, which replaces the record compared with.
        if (!same_offset(shared.stage, record))
            for (const auto& [id, runtime] : shared.runtimes)
                moved.push_back(id);
        shared.stage = record;
        if (shared.state.active_service) {
            auto it = shared.runtimes.find(*shared.state.active_service);
            if (it != shared.runtimes.end() && it->second.shown_state == 1)
                active = *shared.state.active_service;
        }
        // The placed stage, not the last target: in the middle of a slide it holds the
        // intermediate record, and the new slide sets out from there.
        start = shared.placed_stage;
        shared.placed_stage = record;
        shared.layout_set = true;
    }
    std::shared_ptr<platform::WebView> view;
    if (active)
        view = service_webview(app, *active);
    bool slide = view && animate_ms && *animate_ms != 0 && app.system().window(MAIN_WINDOW_LABEL) && start != record;
    auto& pill = service_views_record(app).update_pill;
    if (pill)
        for (const auto& id : moved)
            if (!(slide && id == *active))
                pill(app, id, false, false);
    if (!slide) {
        show_active_service(app, false);
        return;
    }
    // The job owns copies and a share of the view, since the thread outlives this call.
    SlideJob job{view, generation, *animate_ms, record, start, *active};
    auto started = start_background_thread("slide", [&app, job = std::move(job)] { slide_stage(app, job); });
    if (!started) {
        // Without its thread the slide jumps to the end.
        log_line(fmt::format("could not start the stage slide: {}", started.error()));
        show_active_service(app, false);
    }
}

} // namespace ombrix
