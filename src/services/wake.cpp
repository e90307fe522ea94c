/*
 * Brings a service from a request to open it to a visible, settled view. Opening records it as the
 * active one, then builds its view or waits for a build or close under way; the first settle
 * starts a background thread that reveals the view, under a curtain where page messages are
 * supported. Stage decisions are made under the layout lock and posted to the main loop, which
 * applies them. Delayed steps carry the sleep generation they were started for, so they can tell
 * that the view has since been slept or replaced. The state lock is released before waiting on the
 * main thread, because jobs run there take it too.
 */
#include "services/wake.h"

#include "base/log.h"
#include "bridge/page_functions.h"
#include "bridge/posted_toasts.h"
#include "services/create_view.h"
#include "services/load_failures.h"
#include "services/permissions.h"
#include "services/recovery.h"
#include "services/runtime_records.h"
#include "services/service_views_record.h"
#include "services/sleep.h"
#include "services/stage.h"
#include "services/status_sender.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/window_title.h"

#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <optional>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

// Opening a service whose page failed tries it again at once where the automatic retries have stopped
// (a background service after BACKGROUND_TRIES failures); a page refused for its certificate waits until
// the certificate is trusted.
void retry_on_open(App& app, const std::string& service_id)
{
    // Stays empty when there is nothing to retry. The generation is copied out so that the thread
    // is started with the lock released.
    std::optional<std::uint32_t> generation;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // The comparison is strict: after 8 failures the page is left to its automatic retries,
        // after 9 opening it starts one here.
        if (auto* record = runtime_entry(shared.runtimes, service_id);
            record && record->retry_pending && !record->failed_cert && record->failed_loads > BACKGROUND_TRIES)
            generation = record->sleep_generation;
    }
    if (!generation)
        return;
    // The id and generation are captured by value because the thread outlives this call; the app
    // is held by reference and must outlive the thread.
    auto started = start_background_thread("", [&app, service_id, gen = *generation] {
        (void)retry_failed_load(app, service_id, gen, false, 0);
    });
    // A thread that cannot start is only logged, so the open that led here still succeeds.
    if (!started)
        log_line(fmt::format("{}: no thread to try its page again ({})", service_id, started.error()));
}

// The one place that forms a service's view label: "a" becomes "svc-a". Every lookup of a service
// view in this file goes through it.
std::string view_label(std::string_view id)
{
    return "svc-" + std::string(id);
}

void reveal_view(App& app, const std::string& id, std::uint32_t generation);

// The second half of the reveal: the stage pass after the curtain's pause, the view ready, then the curtain
// lifts.
void finish_reveal(App& app, const std::string& id, std::uint32_t generation, bool focus)
{
    show_active_service(app, focus);
    // The view may have been put to sleep or replaced during the pause. Its successor has a
    // curtain and a ready state of its own, so this reveal stops here.
    if (!is_current_view(app, id, generation))
        return;
    set_view_state(app, id, generation, ViewState::ready);
    (void)on_main(app, [&app, &id] {
        // Looked up again on the main thread, since the view may have gone by now. The null
        // argument lifts the curtain, where a colour triple draws it.
        if (auto view = app.system().webview(view_label(id)))
            (void)view->post_page_message(
                fmt::format(R"({{"ombrix":"{}","args":[null]}})", page_function_name(PageFunction::curtain)));
    });
}

// Works from a background thread, since it waits for the main thread and then sleeps. It draws the
// curtain, shows the view beneath it, pauses, and leaves the stage pass and the lifting to
// finish_reveal. A view that is gone, replaced or not on screen skips the curtain and is marked
// ready at once.
void reveal_view(App& app, const std::string& id, std::uint32_t generation)
{
    auto view = service_webview(app, id);
    // The view was built in the window's colour so that loading shows no flash; a settled page that paints
    // no background of its own gets the white that pages are written for.
    if (view && is_current_view(app, id, generation)) {
        (void)on_main(app, [view] {
            if (view->alive())
                (void)view->set_background_color(platform::Rgba{255, 255, 255, 255});
        });
    }
    // Asked before the state lock is taken, because the answer comes from the main thread.
    bool foreground = app_is_foreground(app);
    bool active = false;
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        active = shared.state.active_service && *shared.state.active_service == id;
        // The active view is due the focus but the app is not in front, so the debt is noted here
        // instead of pulling the focus from another program.
        if (active && !foreground)
            shared.focus_pending = true;
    }
    bool focus = foreground && active;
    // The active id alone is not enough here: is_active_service also says no while an overlay
    // covers the stage or the app is put away, and then nobody would see a curtain.
    if (!view || !is_current_view(app, id, generation) || !is_active_service(app, id)) {
        set_view_state(app, id, generation, ViewState::ready);
        show_active_service(app, focus);
        return;
    }
    // Ready only with the view on the stage: until then the chrome keeps its loading sign there, so the stage
    // never shows its bare card between the sign and the page.
    bool curtain = app.system().features().has(platform::WebViewFeature::page_messages);
    // The curtain is drawn and lifted by page messages; without that feature the view goes
    // straight to the stage further down.
    if (curtain) {
        (void)on_main(app, [&app, &id] {
            // One grey level fills all three channels: a light window sends [[255,255,255]], a
            // dark one [[40,40,40]]. A missing window or an unreadable theme keeps 255.
            int level = 255;
            if (auto main = app.system().window(MAIN_WINDOW_LABEL)) {
                auto theme = main->theme();
                if (theme && *theme == platform::Theme::dark)
                    level = 40;
            }
            if (auto v = app.system().webview(view_label(id)))
                (void)v->post_page_message(
                    fmt::format(R"({{"ombrix":"{1}","args":[[{0},{0},{0}]]}})", level,
                                page_function_name(PageFunction::curtain)));
        });
    }
    (void)on_main(app, [&app, &id, generation] {
        bool reveal = false;
        {
            auto& s = app.shared();
            auto guard = s.lock();
            auto* record = runtime_entry(s.runtimes, id);
            // Checked again because time has passed since the job was queued. State 1 means the
            // view is already on the stage and must not fall back to 2, which means shown under
            // the curtain but not yet staged.
            if (record && record->sleep_generation == generation && record->shown_state != 1) {
                record->shown_state = 2;
                reveal = true;
            }
        }
        if (reveal) {
            if (auto v = app.system().webview(view_label(id)))
                (void)v->show();
        }
    });
    auto delay = 60ms;
    {
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, id);
        // A view revealed 300 ms after its service was last used gets the 100 ms pause, one
        // revealed after 200 ms keeps 60 ms; exactly 280 ms still counts as short.
        if (record && app.clock().monotonic() - record->last_use_time > 280ms)
            delay = 100ms;
    }
    // With no curtain to lift there is nothing to pause for: the stage pass is posted and the view
    // is ready straight away.
    if (!curtain) {
        show_active_service(app, focus);
        set_view_state(app, id, generation, ViewState::ready);
        return;
    }
    app.clock().sleep_for(delay);
    finish_reveal(app, id, generation, focus);
}

} // namespace

std::shared_ptr<platform::WebView> service_webview(App& app, std::string_view service_id)
{
    return app.system().webview(view_label(service_id));
}

// True only at the moment of asking, as the lock is released on return; that is why the reveal
// asks again after each wait. It takes the state lock itself, so callers ask with it released.
bool is_current_view(App& app, std::string_view service_id, std::uint32_t generation)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto* record = runtime_entry(shared.runtimes, service_id);
    return record && record->sleep_generation == generation;
}

// Stricter than comparing ids: the active service does not count while an overlay covers the stage
// or while the app is put away.
bool is_active_service(App& app, std::string_view service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    return shared.state.active_service && *shared.state.active_service == service_id && !shared.overlay_covered &&
           !shared.put_away_time;
}

// Any doubt counts as not in front: no main window, an unreadable focus or a failed call to the
// main thread all give false, so focus is not taken by mistake.
bool app_is_foreground(App& app)
{
    auto answer = on_main(app, [&app] {
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return false;
        auto focused = main->is_focused();
        return focused && *focused;
    });
    return answer && *answer;
}

// The service becomes active before its view is loaded, so a reveal that starts during the load
// already finds it active. When the load fails the error is returned and the service stays the
// active one.
std::expected<void, std::string> open_service(App& app, const std::string& service_id, bool focus)
{
    auto& shared = app.shared();
    std::vector<std::uint32_t> pending_ids;
    {
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, service_id);
        // Refused before any state is touched, so an unknown or disabled id leaves the previous
        // active service in place.
        if (!service || !service->enabled)
            return std::unexpected(std::string(SERVICE_GONE));
        auto now = app.clock().monotonic();
        std::optional<std::string> before = shared.state.active_service;
        shared.state.active_service = service_id;
        // A save is requested only when the active service changes; opening the same one again
        // writes nothing.
        if (!before) {
            shared.request_save();
        } else if (*before != service_id) {
            // The service being left is stamped with the same clock reading as the one opened, so
            // its idle time counts from this switch and not from when it was opened.
            if (auto* previous = runtime_entry(shared.runtimes, *before))
                previous->last_use_time = now;
            shared.request_save();
        }
        ServiceRuntime& record = runtime_entry_or_insert(shared.runtimes, service_id, now);
        record.last_use_time = now;
        record.visit_crash_mark = false;
        // Taken out of the record under the lock and used after it is released, when the toasts
        // are cleared.
        pending_ids = take_pending_ids(record);
        if (shared.visited_id && *shared.visited_id == service_id) {
            shared.visited_id.reset();
            shared.last_visit_end = now;
        }
    }
    clear_service_toasts(app, service_id, std::move(pending_ids));
    end_stale_media_ask(app);
    // When memory is short the awake limit is applied before another view is built, and in any
    // case again below once the new view exists.
    if (memory_level(app) != MemoryLevel::normal)
        enforce_awake_limit(app);
    if (auto loaded = load_service_view(app, service_id); !loaded)
        return loaded;
    show_active_service(app, focus);
    enforce_awake_limit(app);
    retry_on_open(app, service_id);
    return {};
}

// Looks every 50 ms until it can claim the build, finds a loaded view, or gives up after 10 s,
// about 200 looks. The building set is the claim: whoever inserts the id builds, the others wait.
// It blocks, so it does not belong on the main thread.
std::expected<void, std::string> load_service_view(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto started = app.clock().monotonic();
    auto deadline = started + LOAD_WAIT_LIMIT;
    std::optional<std::string> reason;
    bool waited = false;
    for (;;) {
        {
            auto guard = shared.lock();
            // Looked up under the lock: a build that ends in between has its view registered before it
            // leaves the building set.
            bool exists = app.system().webview(view_label(service_id)) != nullptr;
            if (shared.building.contains(service_id)) {
                if (!reason)
                    reason = "another load of it";
            } else if (!exists) {
                // The check and the claim share one lock, so two callers that both find no view
                // cannot both start a build.
                shared.building.insert(service_id);
                break;
            } else if (auto* record = runtime_entry(shared.runtimes, service_id); record && record->loaded()) {
                return {};
            } else {
                // A view without a loaded record is on its way out and still holds its label, so a
                // new one has to wait until it is gone.
                reason = "its previous view to close";
            }
        }
        waited = true;
        if (app.clock().monotonic() >= deadline) {
            log_line(fmt::format("{} still loading or closing after 10 s; left as is", service_id));
            // The caller would otherwise take a missing view for a loaded one.
            return std::unexpected(std::string(STILL_LOADING));
        }
        app.clock().sleep_for(LOAD_WAIT_POLL);
    }
    auto took = app.clock().monotonic() - started;
    // The time was read before the build, so only the waiting counts: 200 ms stays silent, 250 ms
    // is logged with its reason.
    if (waited && took >= LOAD_WAIT_NOTED)
        log_line(fmt::format("{}: waited {} ms for {}", service_id,
                             std::chrono::duration_cast<std::chrono::milliseconds>(took).count(),
                             reason.value_or("")));
    // Built with the state lock released; the claim in the building set keeps other loads out
    // meanwhile.
    auto built = create_service_view(app, service_id);
    bool stale = false;
    std::optional<ServiceRuntime> slept_copy;
    std::optional<ServiceRuntime> copy;
    std::optional<std::string> pending;
    {
        auto guard = shared.lock();
        // Given up whether or not the build succeeded, else later loads of this service would wait
        // out the full limit. The state may have changed during the build, so it is judged anew
        // under the same lock.
        shared.building.erase(service_id);
        const Service* service = find_service(shared.state.services, service_id);
        if (!service) {
            remove_runtime_entry(shared.runtimes, service_id);
            stale = true;
        } else if (!service->enabled) {
            if (auto marked = mark_asleep(shared, service_id, SleepMode::force, 0, app.clock().monotonic()))
                slept_copy = marked->copy;
            stale = true;
        } else if (built) {
            auto* record = runtime_entry(shared.runtimes, service_id);
            // A sleep during the build shows as a missing record, another generation or a record
            // no longer loaded.
            stale = !record || record->sleep_generation != built->generation || !record->loaded();
        }
        if (built && stale && !slept_copy) {
            if (auto* record = runtime_entry(shared.runtimes, service_id))
                copy = *record;
        }
        // An address waiting for the view is taken out so that it is loaded once; for a stale view
        // it stays in the record.
        if (built && !stale) {
            if (auto* record = runtime_entry(shared.runtimes, service_id))
                pending = std::exchange(record->pending_address, std::nullopt);
        }
    }
    if (!built) {
        // Being put to sleep was somebody's wish and not a failure, so the caller gets success
        // without a view.
        if (built.error() == PUT_TO_SLEEP_WHILE_BUILDING)
            return {};
        return std::unexpected(built.error());
    }
    if (stale) {
        auto view = built->view;
        (void)on_main(app, [view] { (void)view->close(); });
        // The record as marked asleep here is the newer one, so it goes before the plain copy.
        // Both were taken under the lock and are announced after it.
        if (slept_copy)
            emit_service_status(app, *slept_copy);
        else if (copy)
            emit_service_status(app, *copy);
        return {};
    }
    if (pending) {
        auto view = built->view;
        app.loop().post([view, url = *pending] { (void)view->navigate(url); });
    }
    auto generation = built->generation;
    // The fallback for a page that does not finish loading: it is revealed after 8 s anyway. If
    // the page settled earlier, the settled mark turns this call into nothing.
    schedule_timer_job(app, app.clock().monotonic() + SETTLE_AFTER,
                       [&app, service_id, generation] { settle_view(app, service_id, generation); });
    return {};
}

// Called for one view from more than one side, such as the timer above. Testing and setting the
// mark under one lock lets only the first caller start a reveal.
void settle_view(App& app, const std::string& service_id, std::uint32_t generation)
{
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        if (!record || record->sleep_generation != generation || !record->loaded() || record->settled)
            return;
        // The stage passes over a record until this is set, so it has to come before the reveal
        // asks for a stage pass.
        record->settled = true;
    }
    // The reveal waits for the main thread, where this may run.
    auto started = start_background_thread("reveal", [&app, service_id, generation] {
        reveal_view(app, service_id, generation);
    });
    if (!started)
        log_line(fmt::format("{}: could not reveal its view: {}", service_id, started.error()));
}

void show_active_service(App& app, bool focus)
{
    // The layout lock comes before the state lock, never after it.
    assert(!Shared::state_lock_held_here() && "show_active_service called with the state lock held");
    if (!app.system().window(MAIN_WINDOW_LABEL))
        return;
    update_window_title(app);
    // The chrome may still be hidden although the window is back on screen. It is brought back
    // only if the window is known to be visible and known not to be minimised.
    if (chrome_hidden()) {
        auto shown = on_main(app, [&app] {
            auto main = app.system().window(MAIN_WINDOW_LABEL);
            if (!main)
                return false;
            auto visible = main->is_visible();
            auto minimized = main->is_minimized();
            return visible && minimized && *visible && !*minimized;
        });
        if (shown && *shown)
            set_chrome_visible(app, true);
    }
    auto& shared = app.shared();
    // The stage decisions must reach the main thread in the order they were made.
    std::lock_guard layout(shared.layout_lock);
    std::vector<StageItem> items;
    std::optional<std::string> chosen;
    {
        auto views = app.system().window_webviews(MAIN_WINDOW_LABEL);
        auto guard = shared.lock();
        if (shared.layout_set && shared.state.active_service && !shared.put_away_time) {
            auto* record = runtime_entry(shared.runtimes, *shared.state.active_service);
            // An unsettled view is not chosen. Under an overlay the view stays only while the
            // overlay still waits for its backdrop and the view is already on the stage (state 1);
            // a view in state 2 has to wait.
            if (record && record->settled &&
                !(shared.overlay_covered && (!shared.overlay_waiting_backdrop || record->shown_state != 1)))
                chosen = *shared.state.active_service;
        }
        items = stage_views(views, chosen, shared.runtimes, app.clock().monotonic());
    }
    if (items.empty())
        return;
    // The view to show first, the others in their order.
    std::vector<StageItem> ordered;
    // Showing comes before hiding, so the stage is not empty in between: hide b, show a, hide c
    // becomes a, b, c. Items that hide nothing, having no view, are dropped.
    ordered.reserve(items.size());
    for (auto& item : items)
        if (item.show)
            ordered.push_back(std::move(item));
    for (auto& item : items)
        if (item.view && !item.show)
            ordered.push_back(std::move(item));
    items = std::move(ordered);
    bool none_shown = std::ranges::none_of(items, [](const StageItem& item) { return item.show; });
    // Queued and not waited for: on return the stage may still look as before.
    app.loop().post([&app, items = std::move(items), focus, none_shown] { apply_stage(app, items, focus, none_shown); });
}

// All are put to sleep before the first is loaded again, so old and new views do not pile up. A
// load that fails is logged and the rest still get their turn.
void restart_services(App& app, std::vector<std::string> service_ids)
{
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        // The list of services slept for memory must not keep those that are about to be loaded
        // again.
        std::erase_if(shared.memory_slept, [&](const std::string& id) {
            return std::ranges::find(service_ids, id) != service_ids.end();
        });
    }
    for (const auto& id : service_ids)
        (void)sleep_service(app, id, SleepMode::force);
    for (const auto& id : service_ids) {
        // Read just before each load, because earlier loads block and the service may have been
        // disabled or removed meanwhile.
        bool wanted = false;
        {
            auto guard = shared.lock();
            const Service* service = find_service(shared.state.services, id);
            wanted = service && service->enabled;
        }
        if (!wanted)
            continue;
        if (auto loaded = load_service_view(app, id); !loaded)
            log_line(fmt::format("could not restart {}: {}", id, loaded.error()));
    }
    show_active_service(app, false);
}

void raise_main_window(App& app)
{
    set_chrome_visible(app, true);
    app.loop().post([&app] {
        if (auto main = app.system().window(MAIN_WINDOW_LABEL)) {
            (void)main->unminimize();
            (void)main->show();
            (void)main->set_focus();
        }
    });
    // A second job, so that it runs after the window has been restored and focused and reads the
    // resulting focus. An unreadable focus is treated as focused for the caption colour.
    app.loop().post([&app] {
        set_chrome_visible(app, true);
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return;
        auto focused = main->is_focused();
        apply_caption_colour(app, !focused || *focused);
    });
}

} // namespace ombrix
