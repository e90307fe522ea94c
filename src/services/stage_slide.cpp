/*
 * Moves the stage from its start record to its target on a background thread. Each round of
 * slide_stage works out the record for the current time, stores it as the placed stage, posts one
 * placement to the main loop and waits for the next display refresh. Insets and cut-out run on
 * separate clocks that start after the first frame. A raised layout generation ends the slide
 * without a trace, as the records then belong to the newer layout; every other ending leaves the
 * target as the placed stage and runs show_active_service.
 */
#include "services/stage_slide.h"

#include "bridge/page_functions.h"
#include "services/placement.h"
#include "services/stage.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ombrix {

namespace {

using Clock = platform::Clock;
using std::chrono::duration;
using std::chrono::milliseconds;

// JSON has no notation for infinity or not-a-number.
std::string json_number(double v)
{
    if (!std::isfinite(v))
        return "null";
    return fmt::format("{}", v);
}

// Stays 0 before the clock is set and while its start still lies ahead, which is how the delays
// work. 120 ms into 240 gives 0.5.
double progress(std::optional<Clock::Instant> start, Clock::Instant now, double duration_ms)
{
    if (!start)
        return 0;
    double elapsed = duration<double, std::milli>(now - *start).count();
    if (elapsed <= 0)
        return 0;
    return std::min(elapsed / duration_ms, 1.0);
}

bool has_cut_out(const StageInsets& s)
{
    return s.hole_width > 0;
}

// Waits for the main thread, so it must not be called with the state lock held. The outer optional
// is empty when the call gave no answer, the inner one when the window could not tell.
std::optional<platform::LogicalSize> main_size(App& app)
{
    auto size = on_main(app, [&app] { return main_inner_size_now(app); });
    if (!size || !*size)
        return std::nullopt;
    return **size;
}

// Paces to the display, or by pauses of its own where the display cannot be waited on.
class Pacer {
public:
    explicit Pacer(App& app) : m_app(app), m_output(app.system().frame_pacer(MAIN_WINDOW_LABEL)) {}
    void wait()
    {
        if (!m_output || !m_output->wait_frame())
            m_app.clock().sleep_for(FRAME_FALLBACK);
    }

private:
    App& m_app;
    std::unique_ptr<platform::FramePacer> m_output;
};

void finish(App& app)
{
    show_active_service(app, false);
}

void place_at_target(App& app, const SlideJob& job)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    // Checked under the same lock as the write, so a newer layout's record is not overwritten.
    if (shared.layout_generation == job.generation)
        shared.placed_stage = job.target;
}

} // namespace

double ease_layout(double p)
{
    // The control points' x values are 0.2 and 0, so the second term drops out; for y they are 0
    // and 1, so the first does.
    auto x = [](double t) { return 3 * (1 - t) * (1 - t) * t * 0.2 + t * t * t; };
    auto y = [](double t) { return 3 * (1 - t) * t * t + t * t * t; };
    double lo = 0;
    double hi = 1;
    // x(t) rises with t, so halving the interval closes in on the t where x(t) = p; 32 rounds
    // leave it about 2e-10 wide. For p = 0.2 that t is 0.5, and the result is y(0.5) = 0.5.
    for (int i = 0; i < 32; ++i) {
        double t = (lo + hi) / 2;
        if (x(t) < p)
            lo = t;
        else
            hi = t;
    }
    return y((lo + hi) / 2);
}

StageInsets lerp_stage(const StageInsets& start, const StageInsets& target, double e)
{
    auto mix = [e](double a, double b) { return a + (b - a) * e; };
    StageInsets out = target;
    out.left = mix(start.left, target.left);
    out.top = mix(start.top, target.top);
    out.right = mix(start.right, target.right);
    out.bottom = mix(start.bottom, target.bottom);
    out.radius = mix(start.radius, target.radius);
    // With a cut-out at one end only there is no second position to move from or to, so the
    // target's value holds from the first frame.
    if (has_cut_out(start) && has_cut_out(target))
        out.hole_right = mix(start.hole_right, target.hole_right);
    return out;
}

std::string slide_page_message(double from_width, double to_width, std::uint32_t duration_ms, std::uint32_t delay_ms,
                               double dx, double dx0)
{
    return fmt::format(R"({{"ombrix":"{}","args":[{},{},{},{},{},{}]}})", page_function_name(PageFunction::slide),
                       json_number(from_width), json_number(to_width), duration_ms, delay_ms, json_number(dx), json_number(dx0));
}

void slide_stage(App& app, const SlideJob& job)
{
    auto& shared = app.shared();
    auto& clock = app.clock();
    // The page gets this limited duration too, so 5000 becomes 1000 for both.
    std::uint32_t d_ms = std::min<std::uint32_t>(job.animate_ms, MAX_SLIDE.count());
    double d = d_ms;
    const StageInsets& start = job.start;
    const StageInsets& target = job.target;
    // Side insets going from 64 + 8 to 240 + 8 narrow the stage.
    bool narrowing = target.left + target.right > start.left + start.right;
    milliseconds inset_delay = narrowing ? NARROWING_INSET_DELAY : milliseconds{0};

    std::optional<Pacer> pacer;
    if (auto size = main_size(app)) {
        pacer.emplace(app);
        // One wait first, so the message goes out just after a refresh.
        pacer->wait();
        double w = size->width;
        double from_w = std::max(w - start.left - start.right, 1.0);
        double to_w = std::max(w - target.left - target.right, 1.0);
        double dx = (target.right - target.left) / 2;
        double dx0 = (start.right - start.left) / 2;
        // A page whose width and offset stay put, as when only the top inset changes, is not told.
        // Written as a negation so that a not-a-number counts as a change.
        if (!(std::abs(from_w - to_w) < 1 && dx == dx0)) {
            auto message = slide_page_message(from_w, to_w, d_ms, narrowing ? 18 : 4, dx, dx0);
            (void)on_main(app, [&job, &message] {
                // Tested on the main thread right before use: the view may have been closed while
                // this waited.
                if (job.view->alive())
                    (void)job.view->post_page_message(message);
            });
        }
    } else {
        pacer.emplace(app);
    }

    // An assumption until two refreshes have been timed.
    Clock::Duration interval = milliseconds{16};
    std::optional<Clock::Instant> inset_start;
    std::optional<Clock::Instant> cut_out_start;
    std::optional<Clock::Instant> previous;
    for (;;) {
        auto now = clock.monotonic();
        double inset_p = progress(inset_start, now, d);
        double cut_out_p = progress(cut_out_start, now, d);
        double ahead_p = 0;
        // Looks one and a half refreshes ahead, 24 ms at an interval of 16, for the page's layout
        // width below.
        if (inset_start)
            ahead_p = progress(inset_start, now + interval * 3 / 2, d);

        auto size = main_size(app);
        // The window is gone or has no area, as when minimised: nothing can be placed, so the
        // record jumps to its end.
        if (!size || size->width < 1 || size->height < 1) {
            place_at_target(app, job);
            break;
        }
        double w = size->width;
        double h = size->height;
        {
            // Taken before the state lock, and held until the placement is posted so that the
            // generation check and the post stay together. The size is read earlier because that
            // waits for the main thread.
            std::lock_guard layout(shared.layout_lock);
            StageInsets current;
            std::array<std::uint8_t, 3> colour{};
            bool off_stage = false;
            {
                auto guard = shared.lock();
                if (shared.layout_generation != job.generation)
                    return;
                auto it = shared.runtimes.find(job.service_id);
                // The service was removed or switched away from. The target is still stored, so
                // that whichever view comes on show next is placed there.
                off_stage = it == shared.runtimes.end() || it->second.shown_state != 1;
                if (off_stage) {
                    shared.placed_stage = target;
                } else {
                    current = lerp_stage(start, target, ease_layout(inset_p));
                    // The cut-out has its own progress, so a second record is computed and only
                    // its four cut-out values are kept.
                    StageInsets cut = lerp_stage(start, target, ease_layout(cut_out_p));
                    current.hole_right = cut.hole_right;
                    current.hole_y = cut.hole_y;
                    current.hole_width = cut.hole_width;
                    current.hole_height = cut.hole_height;
                    shared.placed_stage = current;
                    colour = shared.backdrop_colour.value_or(DEFAULT_CORNER_COLOUR);
                }
            }
            if (off_stage)
                break;
            platform::LogicalRect rect = stage_rect_in(current, w, h);
            double layout_width = 0;
            if (has_cut_out(start) || has_cut_out(target)) {
                // With a cut-out the page keeps one layout width for the whole slide, the wider of
                // the two ends: 1208 for a slide between 1208 and 1032.
                layout_width = std::max(std::max(w - start.left - start.right, 1.0),
                                        std::max(w - target.left - target.right, 1.0));
            } else {
                StageInsets ahead = lerp_stage(start, target, ease_layout(ahead_p));
                layout_width = std::max(w - ahead.left - ahead.right, 1.0);
            }
            auto request = placement_request(current, rect, layout_width, colour);
            // Not waited for; the task holds its own copies of the view and the request.
            app.loop().post([&app, view = job.view, request] {
                if (view->alive())
                    place_view_now(app, *view, request);
            });
        }
        // Tested after the post, so the frame at full progress is placed too.
        if (inset_p >= 1 && cut_out_p >= 1)
            break;
        pacer->wait();
        auto frame = clock.monotonic();
        // A stall of 100 ms counts as 34, which keeps the look-ahead short.
        if (previous)
            interval = std::clamp<Clock::Duration>(frame - *previous, milliseconds{4}, milliseconds{34});
        // Both clocks count from the refresh after the first frame, so that first frame shows the
        // start record unchanged.
        if (!inset_start)
            inset_start = frame + inset_delay;
        if (!cut_out_start)
            cut_out_start = frame + CUT_OUT_DELAY;
        previous = frame;
    }
    finish(app);
}

} // namespace ombrix
