/*
 * Turns a view's logical rectangle into physical pixels and gives the view its bounds, rounded
 * corners and hole. place_view reads the backdrop colour under the lock and posts the work;
 * place_view_now then makes the plan and applies it on the main thread. Without a stage compositor
 * the engine gets a shape to round and cut by itself. With one, draw_corners puts four painted
 * masks over the corners, and view_region supplies the hole, plus rounding if the masks failed.
 * The composition record remembers what was painted, so a plain move does not paint again.
 */
#include "services/placement.h"

#include "base/log.h"
#include "services/service_views_record.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ombrix {

namespace {

// Edges are summed in 64 bits and narrowed here, so a sum beyond 32 bits stops at the limit
// instead of overflowing.
std::int32_t clamp32(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Made on first use. Later resets assign into the same object, so a reference taken here stays
// good while draw_corners changes the state.
StageComposition& composition(App& app)
{
    auto& record = service_views_record(app);
    if (!record.composition)
        record.composition = std::make_shared<StageComposition>();
    return *record.composition;
}

// The layer is unusable from here on; the rounded region draws the corners.
void give_up(StageComposition& c, platform::StageCompositor& compositor)
{
    compositor.release();
    c = StageComposition{};
    c.state = CompositionState::failed;
}

// Draws, paints and positions the corners; false when the layer cannot be used.
bool draw_corners(StageComposition& c, platform::StageCompositor& compositor, const std::string& window_label,
                  const PlacementPlan& plan, std::array<std::uint8_t, 3> colour)
{
    // Checked before anything else, so a failed layer is not tried again at each placement.
    if (c.state == CompositionState::failed)
        return false;
    // The layer belongs to one window. If the view is in another one, or the compositor no longer
    // calls the layer valid, the state drops to none and the steps below create and paint it anew
    // in the same call.
    if (c.state != CompositionState::none && (c.window_label != window_label || !compositor.valid(window_label))) {
        compositor.release();
        c = StageComposition{};
    }
    if (c.state == CompositionState::none) {
        if (auto made = compositor.create(window_label); !made) {
            log_line(fmt::format("rounded corners unavailable: {}", made.error()));
            give_up(c, compositor);
            return false;
        }
        c.state = CompositionState::created;
        c.window_label = window_label;
    }
    // The masks depend on size and colour alone. The state is compared too, because a layer just
    // created has no pixels even if size and colour happen to match the record.
    if (c.state != CompositionState::painted || c.corner != plan.corner || c.colour != colour) {
        for (int i = 0; i < 4; ++i) {
            auto pixels = corner_mask(plan.corner, i, colour);
            if (auto painted = compositor.paint_corner(i, plan.corner, pixels); !painted) {
                log_line(fmt::format("rounded corners: {}", painted.error()));
                give_up(c, compositor);
                return false;
            }
        }
        c.state = CompositionState::painted;
        c.corner = plan.corner;
        c.colour = colour;
    }
    // Done at each placement, painted or not: the view may have moved, or commit_stage_composition
    // may have hidden the corners.
    if (auto shown = compositor.show_corners(corner_offsets(plan)); !shown) {
        log_line(fmt::format("rounded corners: {}", shown.error()));
        give_up(c, compositor);
        return false;
    }
    c.shown = true;
    return true;
}

// Where the engine rounds and cuts views itself: the same shape in the view's logical pixels.
platform::ViewShape view_shape(const PlacementRequest& request)
{
    platform::ViewShape shape;
    shape.corner_radius = request.radius;
    shape.corner_color = {request.colour[0], request.colour[1], request.colour[2], 255};
    if (request.hole_width > 0 && request.hole_height > 0) {
        // The hole is stored by its distance from the right edge, so the window width is rebuilt
        // first: 240 + 1032 + 8 = 1280, less 970 and a hole width of 300, puts the left edge at
        // 10. Subtracting request.x below makes it relative to the view.
        double left = request.x + request.width + request.right - request.hole_right - request.hole_width;
        double z = request.zoom;
        shape.cut_out = platform::LogicalRect{left - z - request.x, request.hole_y - z - request.y,
                                              request.hole_width + 2 * z, request.hole_height + 2 * z};
        // A radius, where view_region passes the full ellipse size, 22 times the zoom, for the
        // same curve.
        shape.cut_out_radius = 11 * z;
    }
    return shape;
}

} // namespace

PlacementRequest placement_request(const StageInsets& stage, const platform::LogicalRect& rect, double layout_width,
                                   std::array<std::uint8_t, 3> colour)
{
    PlacementRequest r;
    r.x = rect.x;
    r.y = rect.y;
    r.width = rect.width;
    r.height = rect.height;
    r.right = stage.right;
    r.radius = stage.radius;
    r.hole_right = stage.hole_right;
    r.hole_y = stage.hole_y;
    r.hole_width = stage.hole_width;
    r.hole_height = stage.hole_height;
    r.zoom = stage.zoom;
    r.layout_width = layout_width;
    r.colour = colour;
    return r;
}

std::int32_t to_device(double value)
{
    // Must come first: a clamp lets not-a-number through, and casting it to an integer is
    // undefined.
    if (std::isnan(value))
        return 0;
    // std::round takes halves away from zero; the clamp comes before the cast, which would overflow.
    double rounded = std::round(value);
    rounded = std::clamp(rounded, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                         static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(rounded);
}

PlacementPlan plan_placement(const PlacementRequest& request, double scale_factor)
{
    PlacementPlan plan;
    plan.scale = std::isfinite(scale_factor) ? std::max(scale_factor, 1.0) : 1.0;
    double s = plan.scale;
    plan.x = to_device(request.x * s);
    plan.y = to_device(request.y * s);
    plan.width = to_device(request.width * s);
    plan.height = to_device(request.height * s);
    plan.layout_width = to_device(request.layout_width * s);
    // A small radius can round away: 0.2 at scale 2 is 0.4, which gives 0 and so no corners.
    plan.corner = to_device(request.radius * s);
    return plan;
}

std::vector<std::uint8_t> corner_mask(std::int32_t n, int index, std::array<std::uint8_t, 3> colour)
{
    if (n < 1)
        return {};
    // The circle's centre is the mask corner that points into the view: (n, n) for the top-left
    // mask, (0, 0) for the bottom-right one.
    double cx = (index == 0 || index == 2) ? n : 0;
    double cy = (index == 0 || index == 1) ? n : 0;
    double r2 = static_cast<double>(n) * n;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(n) * n * 4);
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); };
    for (std::int32_t r = 0; r < n; ++r)
        for (std::int32_t c = 0; c < n; ++c) {
            int outside = 0;
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 4; ++j) {
                    // Samples sit in the middle of a 4 × 4 grid within the pixel, at 0.125, 0.375,
                    // 0.625 and 0.875, measured from the circle's centre.
                    double sx = c + (j + 0.5) / 4 - cx;
                    double sy = r + (k + 0.5) / 4 - cy;
                    if (sx * sx + sy * sy > r2)
                        ++outside;
                }
            // The share of samples outside becomes the alpha: 7 of 16 is 0.4375, so alpha is 112
            // and a blue of 29 becomes 13.
            double a = outside / 16.0;
            auto* p = &pixels[(static_cast<std::size_t>(r) * n + c) * 4];
            p[0] = byte(colour[2] * a);
            p[1] = byte(colour[1] * a);
            p[2] = byte(colour[0] * a);
            p[3] = byte(255 * a);
        }
    return pixels;
}

std::array<platform::PhysicalPosition, 4> corner_offsets(const PlacementPlan& plan)
{
    std::int32_t n = plan.corner;
    // The order matches the mask indices of corner_mask, as show_corners gets no other link
    // between the two.
    std::int32_t right = clamp32(std::int64_t{plan.x} + plan.width - n);
    std::int32_t bottom = clamp32(std::int64_t{plan.y} + plan.height - n);
    return {{{plan.x, plan.y}, {right, plan.y}, {plan.x, bottom}, {right, bottom}}};
}

std::optional<platform::ViewRegion> view_region(const PlacementRequest& request, const PlacementPlan& plan,
                                                bool corners_usable)
{
    double s = plan.scale;
    std::optional<platform::RoundedRegion> rounded;
    if (plan.corner >= 1 && !corners_usable) {
        // The ellipse size is the corner's diameter: a radius of 12 at scale 1.5 gives 36. The
        // rounded base also reaches one pixel past the plan's width and height, unlike the square
        // base used with a hole.
        std::int32_t e = to_device(2 * request.radius * s);
        if (e > 0)
            rounded = platform::RoundedRegion{0, 0, clamp32(std::int64_t{plan.width} + 1),
                                              clamp32(std::int64_t{plan.height} + 1), e};
    }
    if (request.hole_width > 0 && request.hole_height > 0) {
        double z = request.zoom;
        // The window's current width, measured back from its right edge.
        double left = request.x + request.width + request.right - request.hole_right - request.hole_width;
        platform::RoundedRegion hole;
        // Edges are rounded in window pixels and then moved into the view. With left 10, zoom 1,
        // scale 1.5 and the view at 360: 9 × 1.5 = 13.5 rounds to 14, giving -346. Negative values
        // are normal when the hole starts left of the view.
        hole.left = clamp32(std::int64_t{to_device((left - z) * s)} - plan.x);
        hole.top = clamp32(std::int64_t{to_device((request.hole_y - z) * s)} - plan.y);
        hole.right = clamp32(std::int64_t{to_device((left + request.hole_width + z) * s)} - plan.x + 1);
        hole.bottom = clamp32(std::int64_t{to_device((request.hole_y + request.hole_height + z) * s)} - plan.y + 1);
        hole.ellipse = to_device(22 * z * s);
        platform::ViewRegion region;
        // A hole needs something to be cut from, so the full view rectangle stands in when no
        // rounding is wanted.
        region.base = rounded ? *rounded : platform::RoundedRegion{0, 0, plan.width, plan.height, 0};
        region.hole = hole;
        return region;
    }
    if (rounded)
        return platform::ViewRegion{*rounded, std::nullopt};
    return std::nullopt;
}

void place_view_now(App& app, platform::WebView& view, const PlacementRequest& request)
{
    auto main = app.system().window(view.window_label());
    // A posted placement can run after its window or view has gone; then nothing is done.
    if (!main || !view.alive())
        return;
    auto scale = main->scale_factor();
    PlacementPlan plan = plan_placement(request, scale ? *scale : 1.0);
    // Bounds are set in logical pixels, but from the rounded physical values divided back, so that
    // they stand for whole device pixels.
    double s = plan.scale;
    (void)view.set_bounds({plan.x / s, plan.y / s, plan.width / s, plan.height / s});
    auto* compositor = app.system().stage_compositor();
    if (!compositor) {
        (void)view.set_shape(view_shape(request));
        return;
    }
    auto& c = composition(app);
    bool usable = false;
    // Without a radius, corners left by an earlier placement must be hidden. `usable` stays false,
    // yet view_region adds no rounding because the plan's corner is below 1.
    if (plan.corner < 1)
        commit_stage_composition(app);
    else
        usable = draw_corners(c, *compositor, view.window_label(), plan, request.colour);
    auto region = view_region(request, plan, usable);
    if (region)
        (void)compositor->set_region(view.label(), region);
    else if (compositor->has_region(view.label()))
        (void)compositor->set_region(view.label(), std::nullopt);
}

void place_view(App& app, std::shared_ptr<platform::WebView> view, PlacementRequest request)
{
    {
        // The lock covers just this read and is released before posting. A colour the caller put
        // in the request is replaced.
        auto& shared = app.shared();
        auto guard = shared.lock();
        request.colour = shared.backdrop_colour.value_or(DEFAULT_CORNER_COLOUR);
    }
    // The closure owns a share of the view and so keeps the object until the task runs; the app is
    // held by reference and must outlive the queue.
    app.loop().post([&app, view = std::move(view), request] { place_view_now(app, *view, request); });
}

void commit_stage_composition(App& app)
{
    auto* compositor = app.system().stage_compositor();
    auto& c = composition(app);
    if (!compositor || c.state == CompositionState::failed || c.state == CompositionState::none || !c.shown)
        return;
    // The state stays painted, so the next placement with a radius can show the same masks without
    // painting them.
    c.shown = false;
    compositor->hide_corners();
}

const StageComposition& stage_composition(App& app)
{
    return composition(app);
}

} // namespace ombrix
