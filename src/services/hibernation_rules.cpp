/*
 * Decides which services should go to sleep and returns their ids; it puts none to sleep itself.
 * hibernation_pass first applies the normal rules, the background limit and the idle timeout, and
 * then, under memory relief, adds extra services in order of how easily they can be spared. The
 * functions take no lock and keep pointers into shared.runtimes, so that map must not change
 * during a pass.
 */
#include "services/hibernation_rules.h"

#include "services/sleep.h"
#include "shell/app.h"
#include "shell/restart.h"
#include "shell/shared.h"

#include <algorithm>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

// Wall time counts in steps of 100 ns.
constexpr std::int64_t WALL_TICKS_PER_SECOND = 10'000'000;
constexpr std::chrono::seconds PUT_AWAY_BEFORE_ACTIVE_RELIEF{60};

bool contains(const std::vector<std::string>& ids, std::string_view id)
{
    return std::ranges::find(ids, id) != ids.end();
}

bool is_private(const Shared& shared, std::string_view id)
{
    const Service* service = find_service(shared.state.services, std::string(id));
    return service && service->is_private;
}

} // namespace

// Takes the longer of two measurements, because a monotonic clock may stand still while the
// computer is suspended. If the wall clock was set back past the start, its share stays zero and
// the monotonic one decides.
std::optional<platform::Clock::Duration> put_away_time(const Shared& shared, const TickTimes& times)
{
    if (!shared.put_away_time)
        return std::nullopt;
    platform::Clock::Duration monotonic = times.now - *shared.put_away_time;
    platform::Clock::Duration wall{0};
    const auto& since = shared.housekeeping.put_away_wall;
    if (since && *since <= times.wall) {
        auto ticks = static_cast<std::int64_t>(times.wall - *since);
        // Whole seconds and the rest are converted apart: 25,000,000 ticks give 2 s plus 5,000,000
        // * 100 ns, 2.5 s in all.
        wall = std::chrono::duration_cast<platform::Clock::Duration>(
            std::chrono::nanoseconds(ticks / WALL_TICKS_PER_SECOND * 1'000'000'000LL +
                                     ticks % WALL_TICKS_PER_SECOND * 100));
    }
    return std::max(monotonic, wall);
}

// On battery the time is halved, but not below 5 minutes and never above the setting: 30 gives 15,
// 8 gives 5, 3 stays 3. Zero stays zero and means no sleep by time.
std::chrono::seconds sleep_timeout(const Shared& shared)
{
    std::uint32_t minutes = shared.state.settings.hibernate_after_minutes;
    if (shared.housekeeping.power.on_battery && minutes != 0)
        minutes = std::min(std::max<std::uint32_t>(minutes / 2, 5), minutes);
    return std::chrono::seconds(std::uint64_t{minutes} * 60);
}

// Battery takes one off the limit, 3 to 2, but 1 stays 1, since 0 would mean no limit.
std::uint32_t background_limit(const Shared& shared)
{
    std::uint32_t limit = shared.state.settings.max_background;
    if (limit != 0 && shared.housekeeping.power.on_battery)
        limit = std::max<std::uint32_t>(limit - 1, 1);
    return limit;
}

// A recent draft overrides both rules. Ranks start at 0, so a limit of 2 keeps ranks 0 and 1; it
// applies even when the timeout is off.
bool should_sleep_candidate(std::uint32_t limit, std::chrono::seconds timeout, std::size_t rank,
                            const ServiceRuntime& record, platform::Clock::Instant now)
{
    if (has_recent_draft_at(record, now))
        return false;
    if (limit != 0 && rank >= limit)
        return true;
    if (timeout == 0s)
        return false;
    return now - record.last_use_time > timeout;
}

std::vector<const ServiceRuntime*> keep_awake_relief_candidates(App& app, const Shared& shared,
                                                                const std::vector<std::string>& normal_list,
                                                                const std::optional<std::string>& visited_id)
{
    std::vector<const ServiceRuntime*> out;
    for (const auto& [id, record] : shared.runtimes) {
        if (!record.loaded() || service_is_busy(app, shared, id, record))
            continue;
        const Service* service = find_service(shared.state.services, id);
        if (!service || service->is_private || !service->keep_awake)
            continue;
        if (shared.state.active_service && *shared.state.active_service == id)
            continue;
        if ((visited_id && *visited_id == id) || contains(normal_list, id))
            continue;
        out.push_back(&record);
    }
    return out;
}

std::vector<std::string> hibernation_pass(App& app, const Shared& shared, ReliefMode mode, const TickTimes& times)
{
    auto timeout = sleep_timeout(shared);
    auto away = put_away_time(shared, times);
    // The active service needs the window put away for longer than the timeout; its own last use
    // doesn't count here.
    bool active_may_sleep = timeout != 0s && away && *away > timeout;
    auto candidates = sleep_candidates(shared);
    auto limit = background_limit(shared);

    std::vector<std::string> list;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (should_sleep_candidate(limit, timeout, i, *candidates[i], times.now))
            list.push_back(candidates[i]->id);
    const ServiceRuntime* active = nullptr;
    if (shared.state.active_service)
        if (auto it = shared.runtimes.find(*shared.state.active_service); it != shared.runtimes.end())
            active = &it->second;
    if (active_may_sleep && active && can_sleep(shared, *active))
        list.push_back(active->id);
    if (mode == ReliefMode::none)
        return list;

    // Counts extras only: ids already on the normal list don't reduce it.
    const std::size_t wanted = mode == ReliefMode::critical ? 2 : 1;
    std::vector<std::string> extras;
    // Goes from the back, the end that the background limit cuts first.
    for (auto it = candidates.rbegin(); it != candidates.rend() && extras.size() < wanted; ++it) {
        const ServiceRuntime& c = **it;
        // A page with an unsent draft would lose it: memory relief leaves it as the normal rules do.
        if (contains(list, c.id) || has_recent_draft_at(c, times.now))
            continue;
        extras.push_back(c.id);
    }
    // Keep-awake services are touched only at critical level, and only when ordinary candidates
    // didn't fill the quota.
    if (mode == ReliefMode::critical && extras.size() < wanted) {
        auto keep_awake = keep_awake_relief_candidates(app, shared, list, shared.visited_id);
        // Equal times keep the map's order (by id), as a stable sort would.
        std::ranges::sort(keep_awake, [](const ServiceRuntime* a, const ServiceRuntime* b) {
            if (a->last_use_time != b->last_use_time)
                return a->last_use_time < b->last_use_time;
            return a->id < b->id;
        });
        // The least recently used come first.
        for (const ServiceRuntime* r : keep_awake) {
            if (extras.size() >= wanted)
                break;
            if (!contains(extras, r->id))
                extras.push_back(r->id);
        }
    }
    // Last resort, when nothing else was found: the active service goes after 60 s put away, even
    // with the timeout off, unless it is private or has a recent draft. The empty list also rules
    // out adding it twice.
    if (extras.empty() && list.empty() && active && can_sleep(shared, *active) &&
        !has_recent_draft_at(*active, times.now) && !is_private(shared, active->id) && away &&
        *away >= PUT_AWAY_BEFORE_ACTIVE_RELIEF)
        extras.push_back(active->id);
    list.insert(list.end(), extras.begin(), extras.end());
    return list;
}

} // namespace ombrix
