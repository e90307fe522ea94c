/*
 * Turns runtime records into status events for the chrome, either at once or spaced by a timer
 * job. Each path compares and updates the record's marks of what was last sent under the state
 * lock, then runs the toolbar hook and sends the event after releasing it. Both paths share those
 * marks, so a toolbar state passed on by one is not passed on again by the other.
 */
#include "services/status_sender.h"

#include "services/runtime_records.h"
#include "services/runtime_status.h"
#include "services/service_views_record.h"
#include "shell/app.h"
#include "shell/badge_refresh.h"
#include "shell/tray_menu.h"
#include "shell/window_title.h"

namespace ombrix {

namespace {

void update_pill(App& app, const std::string& id)
{
    auto& hook = service_views_record(app).update_pill;
    if (hook)
        hook(app, id, false, false);
}

void send_throttled_change(App& app, const std::optional<StatusChange>& change)
{
    if (!change)
        return;
    emit_status_change(app, *change);
    refresh_badges(app);
}

} // namespace

// The toolbar state is marked as sent here, before anything goes out, so a caller that drops the
// result loses that update.
std::optional<StatusChange> take_status_change(Shared& shared, std::string_view id)
{
    auto* record = runtime_entry(shared.runtimes, id);
    if (!record)
        return std::nullopt;
    PillPushed pill{record->can_back, record->can_forward};
    bool pill_changed = record->pill_state_sent != pill;
    record->pill_state_sent = pill;
    bool include_favicon = favicon_changed(record->favicon, record->favicon_hash_sent);
    return StatusChange{record->id, pill_changed, runtime_status_json(*record, include_favicon)};
}

void emit_status_change(App& app, const StatusChange& change)
{
    if (change.update_pill)
        update_pill(app, change.id);
    app.emit_to_chrome(ChromeEvent::runtime, change.text);
}

void refresh_badges(App& app)
{
    schedule_title_refresh(app);
    update_window_title(app);
    app.loop().post([&app] { badge_check(app); });
}

void emit_service_status(App& app, const ServiceRuntime& copy)
{
    bool pill = false;
    // Stays true when the record is gone: there is no mark to compare with, so the copy goes out
    // with its favicon and without a toolbar update.
    bool include_favicon = true;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (auto* live = runtime_entry(shared.runtimes, copy.id)) {
            PillPushed sent{copy.can_back, copy.can_forward};
            pill = live->pill_state_sent != sent;
            live->pill_state_sent = sent;
            include_favicon = favicon_changed(copy.favicon, live->favicon_hash_sent);
        }
    }
    if (pill)
        update_pill(app, copy.id);
    app.emit_to_chrome(ChromeEvent::runtime, runtime_status_json(copy, include_favicon));
}

void emit_status_throttled(App& app, std::string_view id)
{
    std::optional<StatusChange> change;
    bool schedule = false;
    platform::Clock::Instant now = app.clock().monotonic();
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, id);
        if (!record)
            return;
        // After a send at 0, a request at 100 ms books a job for 350 ms; one at 260 ms is past the
        // spacing and goes at once, and the job still runs. Other requests within the spacing do
        // nothing while a job waits, because the job reads the record when it runs.
        if (!record->status_time || now - *record->status_time >= STATUS_SPACING) {
            record->status_time = now;
            change = take_status_change(shared, id);
        } else if (!record->status_pending) {
            record->status_pending = true;
            schedule = true;
        }
    }
    if (change) {
        send_throttled_change(app, change);
        return;
    }
    if (!schedule)
        return;
    // The id is copied because the caller's string_view may no longer be valid when the job runs.
    schedule_timer_job(app, now + STATUS_SPACING, [&app, id = std::string(id)] {
        std::optional<StatusChange> later;
        {
            auto& shared = app.shared();
            auto guard = shared.lock();
            auto* record = runtime_entry(shared.runtimes, id);
            if (!record)
                return;
            // Cleared under the same lock that reads the record, so a change made later can book a
            // new job.
            record->status_pending = false;
            record->status_time = app.clock().monotonic();
            later = take_status_change(shared, id);
        }
        send_throttled_change(app, later);
    });
}

void set_view_state(App& app, std::string_view id, std::uint32_t generation, ViewState state)
{
    std::optional<ServiceRuntime> copy;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, id);
        if (!record || record->sleep_generation != generation || record->status == ViewState::hibernated)
            return;
        // A settled view that is ready and is asked to be loading stays ready, so nothing is
        // copied or sent.
        ViewState next = record->settled ? ViewState::ready : state;
        if (next != record->status) {
            record->status = next;
            copy = *record;
        }
    }
    if (copy)
        emit_service_status(app, *copy);
}

} // namespace ombrix
