/*
 * Decides when a sleeping service gets a short background load and when that load is over.
 * visit_step makes the decision under the state lock, and carry_out_visit then acts on it with the
 * lock released. visited_id marks the running visit, and while it is set no other visit starts. A
 * visit that ends or fails also stamps last_visit_end, from which the pause before the next one is
 * counted.
 */
#include "services/visits.h"

#include "base/log.h"
#include "services/keep_awake_loader.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

// A service still counts as hibernated until its load begins, so a new visit gets this long before
// that status means its view is gone.
constexpr auto GONE_AFTER = 5s;
constexpr auto VISIT_LIMIT = 90s;
constexpr auto AFTER_READY = 45s;
constexpr auto BETWEEN_VISITS = 60s;
constexpr auto WAIT_FOR_LOADS = 300s;
constexpr auto CRASH_REST = 600s;
constexpr auto BATTERY_INTERVAL = 7200s;
constexpr std::uint8_t BATTERY_TOO_LOW = 20;

bool may_be_visited(const Shared& shared, const ServiceRuntime& r, std::chrono::seconds interval,
                    platform::Clock::Instant now)
{
    if (r.status != ViewState::hibernated || r.visit_crash_mark)
        return false;
    if (r.crashed && !r.crash_times.empty() && now - r.crash_times.back() < CRASH_REST)
        return false;
    if (now - r.asleep_since_time < interval)
        return false;
    if ((shared.state.active_service && *shared.state.active_service == r.id) || shared.building.contains(r.id))
        return false;
    // A service with both notifications and badge off has nothing to report, so a visit would gain
    // nothing.
    const Service* s = find_service(shared.state.services, r.id);
    return s && s->enabled && !s->is_private && !s->keep_awake && (s->notifications || s->badge);
}

bool something_loading(App& app, const Shared& shared)
{
    if (!shared.building.empty() || keep_awake_queue_busy(app, shared))
        return true;
    return std::ranges::any_of(shared.runtimes,
                               [](const auto& entry) { return entry.second.status == ViewState::loading; });
}

} // namespace

std::chrono::seconds visit_interval(const Shared& shared)
{
    // Widened to 64 bits before the multiplication, so that it cannot wrap in a narrower type.
    std::chrono::seconds interval{std::uint64_t{shared.state.settings.check_asleep_minutes} * 60};
    const auto& power = shared.housekeeping.power;
    if (power.on_battery) {
        if (power.percent_known && power.percent < BATTERY_TOO_LOW)
            return 0s;
        // Zero means visits are off; max would turn it into two hours.
        if (interval != 0s)
            interval = std::max(interval, BATTERY_INTERVAL);
    }
    return interval;
}

VisitAction visit_step(App& app, Shared& shared, MemoryLevel level, platform::Clock::Instant now)
{
    auto& hk = shared.housekeeping;
    auto interval = visit_interval(shared);
    if (shared.visited_id) {
        // A copy, since end_quietly resets the optional it comes from.
        std::string id = *shared.visited_id;
        auto end_quietly = [&] {
            shared.visited_id.reset();
            shared.last_visit_end = now;
            return VisitAction{};
        };
        if (shared.state.active_service && *shared.state.active_service == id)
            return end_quietly();
        auto it = shared.runtimes.find(id);
        if (it == shared.runtimes.end())
            return end_quietly();
        const ServiceRuntime& r = it->second;
        if (r.status == ViewState::hibernated && now - hk.visit_start >= GONE_AFTER && !shared.building.contains(id))
            return end_quietly();
        // Set once, so a page that reloads later gains no more time.
        if (r.status == ViewState::ready && !hk.visit_ready)
            hk.visit_ready = now;
        // Ready at 10 s ends the visit at 55 s; ready at 60 s, or never, ends it at 90 s.
        bool over = level != MemoryLevel::normal || interval == 0s || now - hk.visit_start >= VISIT_LIMIT ||
                    (hk.visit_ready && now - *hk.visit_ready >= AFTER_READY);
        if (!over)
            return {};
        end_quietly();
        // Something the user may care about began during the visit: the service stays loaded.
        if (r.audio || r.capturing || has_recent_draft_at(r, now))
            return {};
        return {VisitAction::Kind::end, id};
    }

    if (level != MemoryLevel::normal || interval == 0s || app.safe_mode() ||
        (shared.last_visit_end && now - *shared.last_visit_end < BETWEEN_VISITS)) {
        hk.visit_wait_start.reset();
        return {};
    }
    const ServiceRuntime* chosen = nullptr;
    // The smallest asleep_since_time has slept longest; on a tie the first in map order stays
    // chosen.
    for (const auto& [id, r] : shared.runtimes)
        if (may_be_visited(shared, r, interval, now) && (!chosen || r.asleep_since_time < chosen->asleep_since_time))
            chosen = &r;
    if (!chosen) {
        hk.visit_wait_start.reset();
        return {};
    }
    if (something_loading(app, shared)) {
        // The wait is counted from the first step that found a due visit held up; after 300 s the
        // visit starts although others still load.
        if (!hk.visit_wait_start)
            hk.visit_wait_start = now;
        if (now - *hk.visit_wait_start < WAIT_FOR_LOADS)
            return {};
    }
    hk.visit_wait_start.reset();
    // Marked under the same lock as the choice, so the next step sees the visit even before its
    // thread runs.
    shared.visited_id = chosen->id;
    hk.visit_start = now;
    // A time left from the last visit would end this one at once.
    hk.visit_ready.reset();
    return {VisitAction::Kind::start, chosen->id};
}

void carry_out_visit(App& app, const VisitAction& action)
{
    switch (action.kind) {
    case VisitAction::Kind::none:
        return;
    case VisitAction::Kind::start: {
        log_line(fmt::format("checking {} while asleep", action.id));
        std::string id = action.id;
        // If the thread never starts, no failed load will clear the visit, so it is undone here.
        if (auto started = start_background_thread("", [&app, id] { check_service_load(app, id); }); !started) {
            log_line(fmt::format("could not check {}: {}", id, started.error()));
            auto& shared = app.shared();
            auto guard = shared.lock();
            shared.visited_id.reset();
            shared.last_visit_end = app.clock().monotonic();
        }
        return;
    }
    // visit_step has already cleared visited_id, so a failed sleep leaves no visit behind.
    case VisitAction::Kind::end:
        (void)sleep_service(app, action.id, SleepMode::background);
        return;
    }
}

void check_service_load(App& app, std::string service_id)
{
    auto loaded = load_service_view(app, service_id);
    // A successful load leaves visited_id set: a later visit_step ends the visit.
    if (loaded)
        return;
    log_line(fmt::format("could not check {}: {}", service_id, loaded.error()));
    auto& shared = app.shared();
    auto guard = shared.lock();
    // Also when the visit names another service by then: this load's failure ends whatever runs.
    shared.visited_id.reset();
    shared.last_visit_end = app.clock().monotonic();
}

} // namespace ombrix
