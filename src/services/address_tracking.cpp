/*
 * Merges what a service view reports about its address, history and audio into the live record,
 * and decides when the change is sent on. Both event handlers fold their event into one
 * AddressReport; the merge runs under the state lock and returns an AddressStep, whose logging,
 * timer and sending are carried out after the lock is released. A change of the address alone is
 * paced through address_emit_time and address_emit_pending, while a history or audio change is
 * taken at once. The generation passed along ties a report, and the timer it may start, to one
 * view.
 */
#include "services/address_tracking.h"

#include "base/clean_text.h"
#include "base/log.h"
#include "base/page_address.h"
#include "services/runtime_records.h"
#include "services/service_views_record.h"
#include "shell/app.h"

#include <fmt/format.h>

namespace ombrix {

namespace {

void apply_report(App& app, const std::string& service_id, std::uint32_t generation, const AddressReport& report)
{
    auto now = app.clock().monotonic();
    AddressStep step;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        step = track_address(shared, service_id, generation, report, now);
    }
    if (step.log_no_address)
        log_line(fmt::format("{}: page reported no address; keeping the one it was on", service_id));
    if (step.delayed)
        schedule_timer_job(app, now + ADDRESS_STATUS_SPACING,
                           [&app, service_id, generation] { delayed_status_emit(app, service_id, generation); });
    if (step.change)
        emit_status_change(app, *step.change);
}

} // namespace

AddressStep track_address(Shared& shared, std::string_view service_id, std::uint32_t generation,
                          const AddressReport& report, platform::Clock::Instant now)
{
    AddressStep step;
    auto* record = runtime_entry(shared.runtimes, service_id);
    if (!record || record->sleep_generation != generation)
        return step;
    std::string url = report.url ? clean_text(*report.url, MAX_ADDRESS_CHARS) : record->url;
    bool can_back = report.can_back.value_or(record->can_back);
    bool can_forward = report.can_forward.value_or(record->can_forward);
    bool audio = report.audio.value_or(record->audio);

    // A page between documents says it is nowhere: the address it was on is still the better answer.
    if ((url.empty() || is_blank_or_data(url)) && !record->url.empty()) {
        url = record->url;
        // The mark holds for the whole view generation, so a page that reports blank again and
        // again is logged once; start_new_view_generation resets it.
        if (!record->no_address_noted) {
            record->no_address_noted = true;
            step.log_no_address = true;
        }
    }

    if (audio == record->audio && can_back == record->can_back && can_forward == record->can_forward) {
        // A blank report was replaced by the recorded address above, so it ends here too.
        if (url == record->url)
            return step;
        record->url = std::move(url);
        bool due = !record->address_emit_time || now - *record->address_emit_time >= ADDRESS_STATUS_SPACING;
        if (!due) {
            // The exchange yields the old mark: the first skipped change asks for the timer, and
            // later ones only overwrite the url that the timer will read.
            step.delayed = !std::exchange(record->address_emit_pending, true);
            return step;
        }
    } else {
        // Compared before the record takes the new value, or the change of audio could not be
        // seen.
        if (audio != record->audio)
            record->audio_changed_time = now;
        record->audio = audio;
        record->url = std::move(url);
        record->can_back = can_back;
        record->can_forward = can_forward;
    }
    record->address_emit_time = now;
    step.change = take_status_change(shared, service_id);
    return step;
}

void delayed_status_emit(App& app, const std::string& service_id, std::uint32_t generation)
{
    std::optional<StatusChange> change;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        if (!record)
            return;
        // Cleared before the generation check: a rebuild does not reset this mark, and one left
        // set would keep track_address from queuing another timer.
        record->address_emit_pending = false;
        if (record->sleep_generation != generation)
            return;
        record->address_emit_time = app.clock().monotonic();
        change = take_status_change(shared, service_id);
    }
    if (change)
        emit_status_change(app, *change);
}

void on_address_changed(App& app, const std::string& service_id, std::uint32_t generation,
                        const platform::HistoryEvent& event)
{
    apply_report(app, service_id, generation, {event.url, event.can_back, event.can_forward, std::nullopt});
}

void on_audio_changed(App& app, const std::string& service_id, std::uint32_t generation, bool playing)
{
    apply_report(app, service_id, generation, {std::nullopt, std::nullopt, std::nullopt, playing});
}

} // namespace ombrix
