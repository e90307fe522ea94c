/*
 * Keeps each service's marks of live capture, screen sharing and unsent drafts up to date from the
 * reports of its page's frames. A capture report is stored under the state lock and the record's
 * flags are derived again at once; the status and the pruning of notifications follow after the
 * lock is released. The top frame has plain flags without a lapse, while other frames have entries
 * that age. A gate with its own lock spaces out the privacy steps across all services.
 */
#include "bridge/page_activity.h"

#include "base/log.h"
#include "bridge/posted_toasts.h"
#include "bridge/recent_notifications.h"
#include "services/runtime_records.h"
#include "services/status_sender.h"
#include "shell/app.h"
#include "shell/background_thread.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace ombrix {

namespace {

// The elapsed time has reached `limit` in whole seconds; an instant the clock puts in the future never has.
bool at_least(platform::Clock::Instant then, platform::Clock::Instant now, std::chrono::seconds limit)
{
    // The cast drops fractions, so 179.9 s does not yet reach a limit of 180 s.
    return now >= then && std::chrono::duration_cast<std::chrono::seconds>(now - then) >= limit;
}

struct PrivacyGate {
    std::mutex mutex;
    std::optional<platform::Clock::Instant> last;
};

PrivacyGate& privacy_gate()
{
    static PrivacyGate gate;
    return gate;
}

// The pointer leads into the shared runtimes, so the caller holds the state lock while using it.
// Null stands for an unknown service as well as a sleeping one.
ServiceRuntime* awake_record(Shared& shared, const std::string& service_id)
{
    auto* record = runtime_entry(shared.runtimes, service_id);
    return record && record->status != ViewState::hibernated ? record : nullptr;
}

} // namespace

bool expire_frame_reports(ServiceRuntime& record, platform::Clock::Instant now)
{
    bool capturing_before = record.capturing;
    bool sharing_before = record.sharing;
    for (auto it = record.frame_reports.begin(); it != record.frame_reports.end();) {
        auto& report = it->second;
        // A frame that goes on reporting capture without the screen keeps its entry but loses this
        // mark 180 s after its last screen report.
        if (report.sharing_since && at_least(*report.sharing_since, now, SCREEN_SHARE_LAPSE))
            report.sharing_since.reset();
        if (at_least(report.last_capture, now, FRAME_REPORT_LAPSE))
            it = record.frame_reports.erase(it);
        else
            ++it;
    }
    record.capturing = !record.frame_reports.empty() || record.capture_flag;
    record.sharing = record.screen_flag || std::ranges::any_of(record.frame_reports, [](const auto& entry) {
                         return entry.second.sharing_since.has_value();
                     });
    // With the flag down its noted marks are cleared too, so the next call or share counts as new.
    if (!record.capturing) {
        record.capture_noted = false;
        record.call_keys_noticed = false;
    }
    if (!record.sharing)
        record.sharing_noted = false;
    return record.capturing != capturing_before || record.sharing != sharing_before;
}

std::vector<std::string> expire_frame_reports(Shared& shared, platform::Clock::Instant now)
{
    std::vector<std::string> changed;
    for (auto& [id, record] : shared.runtimes)
        if (!record.frame_reports.empty() && expire_frame_reports(record, now))
            changed.push_back(id);
    return changed;
}

void handle_capture(App& app, const std::string& service_id, bool foreign, bool on, bool screen, std::uint32_t sub)
{
    std::uint32_t frame = foreign ? FOREIGN_FRAME : sub;
    // A frame of another site cannot tell a screen share from a camera: only the page's own may mark it.
    screen = screen && !foreign;
    auto now = app.clock().monotonic();
    bool changed = false;
    bool privacy_due = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Read before this record changes: a share that starts while another one is already noted
        // asks for no further privacy step.
        bool any_noted = std::ranges::any_of(shared.runtimes, [](const auto& e) { return e.second.sharing_noted; });
        auto* record = awake_record(shared, service_id);
        if (!record)
            return;
        if (frame == 0) {
            record->capture_flag = on;
            record->screen_flag = on && screen;
        } else if (on) {
            // Beyond MAX_FRAME_ENTRIES frames a new one waits until an entry lapses: the record stays small.
            if (record->frame_reports.contains(frame) || record->frame_reports.size() < MAX_FRAME_ENTRIES) {
                auto& report = record->frame_reports[frame];
                report.last_capture = now;
                if (screen)
                    report.sharing_since = now;
            }
        } else {
            record->frame_reports.erase(frame);
        }
        changed = expire_frame_reports(*record, now);
        if (on && screen && record->sharing) {
            bool was_noted = std::exchange(record->sharing_noted, true);
            privacy_due = !was_noted && !any_noted;
        }
    }
    // Asking the gate also takes its turn, so it is asked only when a step is due.
    // prune_notifications takes the state lock itself and therefore runs after the block above has
    // released it.
    if (privacy_due && privacy_step_due(now))
        prune_notifications(app);
    if (changed)
        emit_status_throttled(app, service_id);
}

void handle_draft(App& app, const std::string& service_id, bool foreign, bool on, std::uint32_t sub)
{
    std::uint32_t frame = foreign ? FOREIGN_FRAME : sub;
    auto now = app.clock().monotonic();
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto* record = awake_record(shared, service_id);
    if (!record)
        return;
    if (frame == 0) {
        record->draft_time = on ? std::optional(now) : std::nullopt;
        return;
    }
    if (!on) {
        record->draft_frames.erase(frame);
        return;
    }
    // Stale marks go first, so that they do not fill the 16 places and keep a new frame out. A
    // frame already listed is refreshed even when all places are taken.
    std::erase_if(record->draft_frames,
                  [now](const auto& entry) { return at_least(entry.second, now, FRAME_DRAFT_AGE_LIMIT); });
    if (!record->draft_frames.contains(frame) && record->draft_frames.size() >= MAX_FRAME_ENTRIES)
        return;
    record->draft_frames[frame] = now;
}

bool privacy_step_due(platform::Clock::Instant now)
{
    auto& gate = privacy_gate();
    std::lock_guard lock(gate.mutex);
    // After a step at 100 s, a request at 129 s is refused and one at 130 s passes. A refusal
    // leaves the last time as it was, so frequent requests cannot postpone the next step.
    if (gate.last && !at_least(*gate.last, now, PRIVACY_STEP_SPACING))
        return false;
    gate.last = now;
    return true;
}

void prune_notifications(App& app)
{
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        prune_recent_notifications(shared);
    }
    // The ids are copied under the lock and the toasts cleared without it, so the state is not
    // held during the clearing. The thread uses app by reference, so app has to outlive it.
    auto started = start_background_thread("toast clearing", [&app] {
        std::vector<std::string> ids;
        {
            auto& shared = app.shared();
            auto guard = shared.lock();
            for (const auto& service : shared.state.services)
                ids.push_back(service.id);
        }
        clear_app_toasts(app, ids);
    });
    if (!started)
        log_line(fmt::format("toast clearing: {}", started.error()));
}

} // namespace ombrix
