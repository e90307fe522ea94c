/*
 * Swaps the active view for a blurred picture when the chrome covers the stage. capture_overlay
 * records the cover under a new generation, obtains a picture, taken early or on the spot, and
 * keeps the view in place meanwhile. The view is then let go by whichever comes first: the paint
 * probe, the chrome's own report or the fallback at the end of the budget. All of them go through
 * release_kept_view, which ignores a generation that is no longer current, so threads left over
 * from an earlier cover do no harm.
 */
#include "services/overlay.h"

#include "base/log.h"
#include "services/service_views_record.h"
#include "services/snapshot_picture.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/theme.h"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace ombrix {

// A picture on its way: filled once by whoever took it.
struct SnapshotChannel {
    std::mutex mutex;
    std::condition_variable ready;
    // Set for a failed snapshot too; the result then has no image, and a waiting capture_overlay
    // gives up at once instead of using up its budget.
    bool done = false;
    WindowSnapshot result;
};

struct EarlySnapshot {
    std::string service_id;
    platform::Clock::Instant started;
    // Shared with the thread that fills it, so dropping or replacing the record leaves that thread
    // a valid place to write.
    std::shared_ptr<SnapshotChannel> channel;
};

struct OverlayRecord {
    // The overlay state's lock: only the pending early snapshot, never held while waiting.
    std::mutex state_mutex;
    std::optional<EarlySnapshot> early;
    // Tried, never waited for.
    std::mutex snapshot_lock;
    // The last generation given a paint probe. backdrop_painted leaves that one to the probe.
    std::atomic<std::uint64_t> probe_generation{0};
};

namespace {

using Clock = platform::Clock;

OverlayRecord& overlay_record(App& app)
{
    // Guards the creation of the record, so two threads asking for it first do not each make one.
    static std::mutex made;
    std::lock_guard lock(made);
    auto& record = service_views_record(app);
    if (!record.overlay)
        record.overlay = std::make_shared<OverlayRecord>();
    return *record.overlay;
}

// What remains of the budget counted from t0: 100 ms in, 150 ms are left. Never negative, so it
// can be used directly as a sleep or a wait.
Clock::Duration left_of(App& app, Clock::Instant t0)
{
    auto spent = app.clock().monotonic() - t0;
    return spent >= OVERLAY_BUDGET ? Clock::Duration::zero() : OVERLAY_BUDGET - spent;
}

void start_thread(const char* name, std::function<void()> body)
{
    if (auto started = start_background_thread(name, std::move(body)); !started)
        log_line(fmt::format("could not start the {} thread: {}", name, started.error()));
}

// Polls the strip about once a millisecond. The generation is checked first in each round, so the
// thread ends as soon as another cover change or release has made it pointless.
void paint_probe(App& app, std::uint64_t gen, PaintAnchor anchor, Clock::Instant t0)
{
    auto& shared = app.shared();
    for (;;) {
        {
            auto guard = shared.lock();
            if (shared.overlay_generation != gen || !shared.overlay_waiting_backdrop)
                return;
        }
        if (probe_strip(app, anchor)) {
            release_kept_view(app, gen);
            return;
        }
        // The fallback releases the view at the same moment; the probe does not outlive it either way.
        if (app.clock().monotonic() - t0 >= OVERLAY_BUDGET)
            return;
        app.clock().sleep_for(std::chrono::milliseconds(1));
    }
}

std::optional<PaintAnchor> probe_anchor(App& app, Clock::Duration budget)
{
    // Rounded up, so that a remainder of 0.4 ms still waits 1 ms rather than not at all.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(budget);
    auto found = app.loop().call([&app]() -> std::optional<PaintAnchor> {
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return std::nullopt;
        auto origin = app.system().client_origin(MAIN_WINDOW_LABEL);
        auto size = main->inner_size();
        auto scale = main->scale_factor();
        if (!origin || !size || !scale)
            return std::nullopt;
        return anchor_for(origin->x, origin->y, size->width, size->height, *scale);
    }, wait);
    // The outer value is missing when the call brought no answer, the inner one when the window
    // has no usable anchor.
    if (!found || !*found)
        return std::nullopt;
    PaintAnchor anchor = **found;
    // A strip that cannot be read can never show the paint: without one only backdrop_painted and the
    // fallback release the view.
    auto strip = app.system().read_screen_strip({anchor.x, anchor.y}, 12 * anchor.n + 1);
    if (!strip || strip->size() < 2)
        return std::nullopt;
    // The strip already shows two colours before the chrome has painted, so a difference there
    // would prove nothing and the view would be released too early.
    if (probe_strip(app, anchor))
        return std::nullopt;
    return anchor;
}

} // namespace

std::string overlay_shot_json(const OverlayShot& shot)
{
    // The image is a data URL of Base64 text: nothing in it needs escaping.
    return fmt::format(R"({{"image":"{}","blurred":true,"gen":{}}})", shot.image, shot.gen);
}

// Picks a point just right of the middle and slightly above the bottom edge. With origin (100,
// 50), size 1280 × 720 and scale 1.5 it gives x = 100 + 640 + 3 = 743, y = 50 + 720 - 6 = 764 and
// n = 2, for which the probe reads 25 pixels.
std::optional<PaintAnchor> anchor_for(std::int32_t origin_x, std::int32_t origin_y, std::int32_t width,
                                      std::int32_t height, double scale)
{
    if (width <= 199 || height <= 99)
        return std::nullopt;
    // An infinite or NaN scale is replaced before the casts to integer, which would be undefined
    // for such values; a scale below 1 is raised to 1.
    double s = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    PaintAnchor a;
    a.x = origin_x + width / 2 + static_cast<std::int32_t>(2 * s);
    a.y = origin_y + height - static_cast<std::int32_t>(4 * s);
    a.n = static_cast<std::int32_t>(std::lround(s));
    return a;
}

bool probe_strip(App& app, const PaintAnchor& anchor)
{
    auto strip = app.system().read_screen_strip({anchor.x, anchor.y}, 12 * anchor.n + 1);
    if (!strip || strip->size() < 2)
        return false;
    // Only the two ends are compared, which is why a strip of fewer than two pixels counts as
    // unpainted.
    const auto& a = strip->front();
    const auto& b = strip->back();
    return a.red != b.red || a.green != b.green || a.blue != b.blue;
}

void set_backdrop(App& app, std::array<std::uint8_t, 3> rgb)
{
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        auto old = shared.backdrop_colour;
        shared.backdrop_colour = rgb;
        // The first colour ever set has no old value to match and so goes on to colour the window.
        if (old && *old == rgb)
            return;
    }
    platform::Rgba colour{rgb[0], rgb[1], rgb[2], 255};
    (void)on_main(app, [&app, colour] {
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return;
        (void)main->set_background_color(colour);
        // When the focus cannot be read, the title bar is coloured as for a focused window.
        auto focused = main->is_focused();
        (void)set_caption_colors(app, MAIN_WINDOW_LABEL, colour, !focused || *focused);
    });
    show_active_service(app, false);
}

// The flag is taken and cleared in one step under the lock, so of the several threads that may
// call this for one generation only the first re-places the stage.
void release_kept_view(App& app, std::uint64_t gen)
{
    bool was = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (shared.overlay_generation == gen) {
            was = shared.overlay_waiting_backdrop;
            shared.overlay_waiting_backdrop = false;
        }
    }
    if (was)
        show_active_service(app, false);
}

void backdrop_painted(App& app, std::uint64_t gen)
{
    // The probe watches the screen itself for this generation, so the chrome's report is not
    // needed; should the probe see nothing, the fallback still releases the view.
    if (gen == overlay_record(app).probe_generation.load())
        return;
    start_thread("painted", [&app, gen] {
        app.clock().sleep_for(PAINTED_GRACE);
        release_kept_view(app, gen);
    });
}

// Updates the cover state in one locked step, then acts on the flags worked out there. A picture
// is returned only if the cover is new and the view was on show; in all other cases the stage is
// re-placed at once or left as it is.
std::optional<OverlayShot> capture_overlay(App& app, bool cover, bool backdrop)
{
    auto& record = overlay_record(app);
    // Uncovering makes a pending early snapshot useless, as it was meant for a cover that has now
    // ended.
    if (!cover) {
        std::lock_guard lock(record.state_mutex);
        record.early.reset();
    }
    auto t0 = app.clock().monotonic();
    auto& shared = app.shared();
    bool changed = false;
    bool cancel = false;
    bool now_covered = false;
    bool take = false;
    std::uint64_t gen = 0;
    std::optional<std::string> subject;
    {
        auto guard = shared.lock();
        // While the app is locked, the stage stays covered even if the request asks to uncover it.
        now_covered = cover || shared.locked;
        bool old = shared.overlay_covered;
        shared.overlay_covered = now_covered;
        // The page's own view counted as on screen under the panel only while the panel covered it.
        if (!now_covered)
            shared.media_asks.main_view.reset();
        // The cover stays as it was, but a view is still being kept for a picture that is no
        // longer wanted. Raising the generation below turns the fallback and the probe of the
        // earlier request into no-ops.
        cancel = old == now_covered && shared.overlay_waiting_backdrop && (!backdrop || shared.locked);
        changed = old != now_covered;
        if (!changed) {
            if (cancel) {
                ++shared.overlay_generation;
                shared.overlay_waiting_backdrop = false;
            }
        } else {
            gen = ++shared.overlay_generation;
            if (shared.state.active_service) {
                auto it = shared.runtimes.find(*shared.state.active_service);
                if (it != shared.runtimes.end() && it->second.shown_state == 1)
                    subject = *shared.state.active_service;
            }
            // The view is kept only when there is something to picture: a new cover that asks for
            // a backdrop, an unlocked app, a window not put away and an active view that is shown.
            take = backdrop && now_covered && !shared.locked && !shared.put_away_time && subject;
            shared.overlay_waiting_backdrop = take;
        }
    }
    if (changed) {
        // When a picture is to be taken the view must stay where it is; release_kept_view moves it
        // later.
        if (!take)
            show_active_service(app, !now_covered);
        if (now_covered)
            (void)on_main(app, [&app] {
                auto main = app.system().window(MAIN_WINDOW_LABEL);
                if (!main)
                    return;
                auto visible = main->is_visible();
                auto minimized = main->is_minimized();
                if (visible && minimized && *visible && !*minimized)
                    if (auto chrome = app.system().webview(CHROME_LABEL))
                        (void)chrome->focus();
            });
    } else if (cancel) {
        show_active_service(app, !now_covered);
    }
    if (!take)
        return std::nullopt;

    // Started before the picture is taken, so that a slow or failed snapshot cannot keep the view
    // past the budget.
    start_thread("overlay-fallback", [&app, gen, t0] {
        app.clock().sleep_for(left_of(app, t0));
        release_kept_view(app, gen);
    });

    std::shared_ptr<SnapshotChannel> channel;
    {
        std::lock_guard lock(record.state_mutex);
        if (record.early && record.early->service_id == *subject && t0 - record.early->started < EARLY_SNAPSHOT_AGE)
            channel = record.early->channel;
        // Dropped whether it was used or not: an early snapshot serves one cover at most, and one
        // of another service or too old must not linger.
        record.early.reset();
    }
    WindowSnapshot shot;
    if (channel) {
        std::unique_lock lock(channel->mutex);
        // Returns at once if the picture is already there. After a timeout the shot stays empty
        // and is handled below like a failed snapshot.
        if (app.clock().wait_until(channel->ready, lock, app.clock().monotonic() + left_of(app, t0),
                                   [&] { return channel->done; }))
            shot = channel->result;
    } else {
        shot = snapshot_window(app, *subject, left_of(app, t0));
    }
    if (!shot.image) {
        release_kept_view(app, gen);
        return std::nullopt;
    }
    if (shot.anchor) {
        // Stored before the picture is returned, so the chrome's report on this generation already
        // finds it.
        record.probe_generation.store(gen);
        PaintAnchor anchor = *shot.anchor;
        start_thread("paint-probe", [&app, gen, anchor, t0] { paint_probe(app, gen, anchor, t0); });
    }
    return OverlayShot{*shot.image, gen};
}

// Finds the anchor first, while the chrome has not yet painted, then has the main loop take the
// picture and waits for it. Each failure returns what there is so far, so a result can have an
// anchor but no image. The deadline is fixed at the start, and time spent on the anchor shortens
// the wait for the picture.
WindowSnapshot snapshot_window(App& app, const std::string& service_id, Clock::Duration budget)
{
    auto deadline = app.clock().monotonic() + budget;
    WindowSnapshot out;
    out.anchor = probe_anchor(app, budget);
    auto view = service_webview(app, service_id);
    if (!view)
        return out;
    auto& record = overlay_record(app);
    // One snapshot at a time: a second caller gets no image rather than queueing behind the first
    // and losing its budget. The lock is held until this function returns.
    std::unique_lock busy(record.snapshot_lock, std::try_to_lock);
    if (!busy.owns_lock())
        return out;
    struct Taken {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<platform::PlatformResult<platform::RgbaPicture>> picture;
    };
    // Owned jointly with the callback, which may run after the deadline when this function has
    // already returned.
    auto taken = std::make_shared<Taken>();
    bool posted = app.loop().post([view, taken] {
        view->snapshot([taken](platform::PlatformResult<platform::RgbaPicture> picture) {
            std::lock_guard lock(taken->mutex);
            taken->picture = std::move(picture);
            taken->ready.notify_all();
        });
    });
    if (!posted)
        return out;
    std::optional<platform::PlatformResult<platform::RgbaPicture>> picture;
    {
        std::unique_lock lock(taken->mutex);
        if (!app.clock().wait_until(taken->ready, lock, deadline, [&] { return taken->picture.has_value(); }))
            return out;
        picture = std::move(taken->picture);
    }
    if (!*picture)
        return out;
    out.image = snapshot_data_url(**picture);
    return out;
}

void start_early_snapshot(App& app, const std::string& service_id, std::function<void()> finished)
{
    auto& record = overlay_record(app);
    auto channel = std::make_shared<SnapshotChannel>();
    {
        std::lock_guard lock(record.state_mutex);
        // Recorded before the thread starts, so a cover request arriving right away finds the
        // channel and waits on it instead of taking a second picture.
        record.early = EarlySnapshot{service_id, app.clock().monotonic(), channel};
    }
    start_thread("early-snapshot", [&app, service_id, channel, finished = std::move(finished)] {
        auto shot = snapshot_window(app, service_id, OVERLAY_BUDGET);
        {
            std::lock_guard lock(channel->mutex);
            channel->result = std::move(shot);
            channel->done = true;
            channel->ready.notify_all();
        }
        // Called after the channel's lock is released; the check is needed because calling an
        // empty std::function throws.
        if (finished)
            finished();
    });
}

} // namespace ombrix
