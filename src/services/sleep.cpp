/*
 * Puts service views to sleep, chooses which ones should go, and grades how short memory is.
 * Sleeping has two stages: mark_asleep changes the record under the state lock, then sleep_service
 * closes the view and its popups on the main thread, fails the service's running downloads and
 * sends the new status. The record's sleep_generation ties the stages together, so that a wake in
 * between is noticed. enforce_awake_limit picks ids under the lock and puts them to sleep after
 * releasing it. The memory functions only answer a level and act on nothing.
 */
#include "services/runtime_records.h"
#include "services/sleep.h"

#include "downloads/download_list.h"

#include "base/json.h"
#include "base/time.h"
#include "services/page_events.h"
#include "services/permissions.h"
#include "services/status_sender.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "shell/tray_values.h"

#include <algorithm>
#include <chrono>

namespace ombrix {

namespace {

// Twelve hours. Ages are cut to whole seconds and compared strictly, so a draft 43,199.9 s old
// still counts and one of 43,200 s does not.
constexpr std::chrono::seconds DRAFT_KEEPS_AWAKE{43'200};
constexpr std::uint64_t MIB = 1ULL << 20;
constexpr std::uint64_t GIB = 1ULL << 30;

std::string view_label(std::string_view id)
{
    return "svc-" + std::string(id);
}

bool is_active(const Shared& shared, std::string_view id)
{
    return shared.state.active_service && *shared.state.active_service == id;
}

bool extension_popup_of(std::string_view label, std::string_view id)
{
    constexpr std::string_view PREFIX = "extpop-";
    constexpr std::size_t UUID_CHARS = 36;
    if (!label.starts_with(PREFIX))
        return false;
    label.remove_prefix(PREFIX.size());
    // The exact length keeps ids that begin alike apart: for the id "a" the rest must be 1 + 1 +
    // 36 = 38 characters, so a label made for "a-b" is too long. It also keeps the index below
    // within bounds. The 36 characters themselves are not examined.
    if (!label.starts_with(id) || label.size() != id.size() + 1 + UUID_CHARS)
        return false;
    return label[id.size()] == '-';
}

} // namespace

// Needs the state lock held by the caller. Force skips the checks on stage and downloads;
// background refuses the active service, while put_away demands it, along with a put-away time;
// both refuse during a running download. None also means that there is no record or that it is
// asleep already. Otherwise it answers a copy of the changed record, for use after the lock is
// gone.
std::optional<MarkedAsleep> mark_asleep(Shared& shared, const std::string& service_id, SleepMode mode,
                                        std::uint32_t generation, platform::Clock::Instant now)
{
    bool active = is_active(shared, service_id);
    switch (mode) {
    case SleepMode::force:
    case SleepMode::generation:
        break;
    case SleepMode::background:
        if (active || service_has_active_download(shared, service_id))
            return std::nullopt;
        break;
    case SleepMode::put_away:
        if (!active || !shared.put_away_time || service_has_active_download(shared, service_id))
            return std::nullopt;
        break;
    }
    bool building = shared.building.contains(service_id);
    auto it = shared.runtimes.find(service_id);
    if (it == shared.runtimes.end())
        return std::nullopt;
    ServiceRuntime& r = it->second;
    if (r.status == ViewState::hibernated)
        return std::nullopt;
    // The caller's number is from an earlier moment; any sleep since then has raised the record's
    // own, and the request is out of date.
    if (mode == SleepMode::generation && r.sleep_generation != generation)
        return std::nullopt;
    r.status = ViewState::hibernated;
    r.asleep_since_time = now;
    // Makes requests carrying the old number stale, and gives the closing job a number to
    // recognise this very sleep by.
    ++r.sleep_generation;
    r.failed_loads = 0;
    r.settled = false;
    r.retry_pending = false;
    r.no_address_noted = false;
    r.unresponsive = false;
    r.shown_state = 2;
    r.background_time.reset();
    clear_page_activity(r);
    // A sleeping page plays nothing; the mark would otherwise stay until the next view.
    r.audio = false;
    r.pending_address.reset();
    r.away.reset();
    // A private service's address and icon do not outlive its view; other services keep theirs
    // while asleep.
    if (auto* service = find_service(shared.state.services, service_id); service && service->is_private) {
        r.url.clear();
        r.favicon.reset();
    }
    return MarkedAsleep{r, building};
}

bool sleep_service(App& app, const std::string& service_id, SleepMode mode, std::uint32_t generation)
{
    auto& shared = app.shared();
    std::optional<MarkedAsleep> marked;
    std::vector<std::string> popups;
    {
        auto guard = shared.lock();
        marked = mark_asleep(shared, service_id, mode, generation, app.clock().monotonic());
        for (const auto& label : shared.popup_windows)
            if (is_popup_of(label, service_id) || extension_popup_of(label, service_id))
                popups.push_back(label);
    }
    if (!marked)
        return false;
    clear_page_selection(service_id);
    end_stale_media_ask(app);
    bool building = marked->building;
    // Holds its own copies of the id, popups and number, because after a timeout it is posted to
    // run when this function may have returned. The first attempt gets a copy, so the original can
    // still be moved into the post.
    auto close_views = [&app, id = service_id, popups = std::move(popups), building,
                        generation = marked->copy.sleep_generation] {
        {
            // Late, a wake may have come in between: its new view stays.
            auto& s = app.shared();
            auto guard = s.lock();
            auto* record = runtime_entry(s.runtimes, id);
            if (!record || record->status != ViewState::hibernated || record->sleep_generation != generation)
                return;
        }
        // While a build is under way the view is not closed from here; the popups still are.
        if (!building) {
            auto label = view_label(id);
            if (auto view = app.system().webview(label)) {
                (void)view->close_devtools();
                (void)view->close();
            }
        }
        for (const auto& popup : popups)
            if (auto window = app.system().window(popup))
                (void)window->destroy();
    };
    // The record already says asleep: a view left open under it would keep its memory and meet the next
    // build, so a main thread too busy to close it now still closes it when it comes back.
    if (auto closed = on_main(app, close_views); !closed && closed.error() == platform::CallError::timeout)
        (void)app.loop().post(std::move(close_views));
    {
        // Downloads still active for this service are marked as failed, all with the same finish
        // time, and the save is requested under the same lock.
        auto guard = shared.lock();
        auto now = now_ms(app.clock());
        for (auto& d : shared.downloads) {
            if (has_active_download(d, service_id)) {
                d.state = std::string(DOWNLOAD_FAILED);
                d.finished = now;
            }
        }
        shared.request_save();
    }
    emit_downloads(app);
    emit_service_status(app, marked->copy);
    return true;
}

// The pointers lead into the runtime map, so the caller must hold the state lock for as long as it
// uses them. Most recently used comes first, which means that cutting the list after n entries
// leaves the longest unused ones.
std::vector<const ServiceRuntime*> sleep_candidates(const Shared& shared)
{
    std::vector<const ServiceRuntime*> out;
    for (const auto& [id, record] : shared.runtimes) {
        if (!can_sleep(shared, record) || is_active(shared, id))
            continue;
        if (shared.visited_id && *shared.visited_id == id)
            continue;
        out.push_back(&record);
    }
    // The records come in id order; ties keep it, as a stable sort would.
    std::ranges::sort(out, [](const ServiceRuntime* a, const ServiceRuntime* b) {
        if (a->last_use_time != b->last_use_time)
            return a->last_use_time > b->last_use_time;
        return a->id < b->id;
    });
    return out;
}

// A record whose service is no longer in the state has no keep_awake to hold it up. Only "popup-"
// windows count here: an extension popup does not keep its service awake, though it is closed with
// it.
bool can_sleep(const Shared& shared, const ServiceRuntime& record)
{
    if (record.status == ViewState::hibernated || record.audio || record.capturing)
        return false;
    const Service* service = find_service(shared.state.services, record.id);
    if (service && service->keep_awake)
        return false;
    return !has_popup_label(shared, record.id);
}

bool has_recent_draft_at(const ServiceRuntime& record, platform::Clock::Instant now)
{
    auto recent = [now](platform::Clock::Instant since) {
        return std::chrono::duration_cast<std::chrono::seconds>(now - since) < DRAFT_KEEPS_AWAKE;
    };
    if (record.draft_time && recent(*record.draft_time))
        return true;
    return std::ranges::any_of(record.draft_frames, [&](const auto& entry) { return recent(entry.second); });
}

// Accepts "popup-", the id, a dash and at least one digit. For the id "a", "popup-a-12" fits, but
// "popup-a-b-1" does not, as "b-1" is left after the dash; that label belongs to the id "a-b".
bool is_popup_of(std::string_view label, std::string_view service_id)
{
    constexpr std::string_view PREFIX = "popup-";
    if (!label.starts_with(PREFIX))
        return false;
    label.remove_prefix(PREFIX.size());
    if (!label.starts_with(service_id))
        return false;
    label.remove_prefix(service_id.size());
    if (!label.starts_with('-'))
        return false;
    label.remove_prefix(1);
    return !label.empty() && std::ranges::all_of(label, [](char c) { return c >= '0' && c <= '9'; });
}

bool has_popup_label(const Shared& shared, std::string_view service_id)
{
    return std::ranges::any_of(shared.popup_windows,
                               [&](const std::string& label) { return is_popup_of(label, service_id); });
}

bool has_active_download(const LiveDownload& download, std::string_view service_id)
{
    return download.state == DOWNLOAD_ACTIVE && download.service == service_id;
}

bool service_has_active_download(const Shared& shared, std::string_view service_id)
{
    return std::ranges::any_of(shared.downloads,
                               [&](const LiveDownload& d) { return has_active_download(d, service_id); });
}

// Sleeping takes the state lock and waits for the main thread, so it starts only after the choice
// is complete and the lock released. Background mode then checks the active service and running
// downloads once more for each id.
void enforce_awake_limit(App& app)
{
    auto& shared = app.shared();
    std::vector<std::string> chosen;
    {
        auto guard = shared.lock();
        auto now = app.clock().monotonic();
        auto candidates = sleep_candidates(shared);
        std::uint32_t max = shared.state.settings.max_background;
        // A limit of 0 switches this first pass off; the workspace pass below still runs.
        if (max > 0) {
            std::size_t keep = max;
            // On battery one fewer stays awake, but at least one: a limit of 3 becomes 2, a limit
            // of 1 stays 1.
            if (tray_values(app).on_battery)
                keep = std::max<std::size_t>(max - 1, 1);
            // With keep at 2 and five candidates, those at 2, 3 and 4 are looked at. One with a
            // recent draft is passed over and no other takes its place, so more than keep may stay
            // awake.
            for (std::size_t i = keep; i < candidates.size(); ++i)
                if (!has_recent_draft_at(*candidates[i], now))
                    chosen.push_back(candidates[i]->id);
        }
        if (shared.state.active_workspace) {
            const std::string& workspace = *shared.state.active_workspace;
            // Second pass, for services that belong to workspaces but not to the active one. The
            // active service is not filtered out here; background mode refuses it later.
            for (const auto& [id, record] : shared.runtimes) {
                if (std::ranges::find(chosen, id) != chosen.end())
                    continue;
                if (!can_sleep(shared, record) || has_recent_draft_at(record, now))
                    continue;
                const Service* service = find_service(shared.state.services, id);
                if (!service || service->workspace_ids.empty())
                    continue;
                if (std::ranges::find(service->workspace_ids, workspace) != service->workspace_ids.end())
                    continue;
                // The switches of the service's own workspaces decide: one off keeps it, one on is needed.
                bool any_on = false;
                bool any_off = false;
                // An unknown workspace or an unset switch has no say. One on and one unset lets
                // the service sleep, one on and one off keeps it awake, and so does having none
                // set.
                for (const auto& own : service->workspace_ids) {
                    auto w = std::ranges::find(shared.state.workspaces, own, &Workspace::id);
                    if (w == shared.state.workspaces.end() || !w->sleep_on_leave)
                        continue;
                    (*w->sleep_on_leave ? any_on : any_off) = true;
                }
                if (any_on && !any_off)
                    chosen.push_back(id);
            }
        }
    }
    for (const auto& id : chosen)
        (void)sleep_service(app, id, SleepMode::background);
}

// A tenth of the memory, raised to 400 MiB, then capped at a quarter of the memory and at 1 GiB.
// The order matters on small machines: 1 GiB gives 102, then 400, then 256 MiB. With 2 GiB the
// answer is 400 MiB, with 16 GiB it is 1 GiB.
std::uint64_t memory_threshold(std::uint64_t total_physical)
{
    std::uint64_t t = total_physical / 10;
    t = std::max<std::uint64_t>(t, 400 * MIB);
    t = std::min<std::uint64_t>(t, total_physical / 4);
    t = std::min<std::uint64_t>(t, GIB);
    return t;
}

// The commit figures come from the first reading and the physical ones from the second. A missing
// first reading counts as enough commit; without the second the level never reaches critical.
MemoryLevel memory_level_of(const std::optional<platform::MemoryFigures>& first,
                            const std::optional<platform::MemoryFigures>& second)
{
    bool commit_low = false;
    if (first) {
        // A twentieth of the commit total, at most 512 MiB: a total of 8 GiB gives about 410 MiB,
        // and the cap takes over above 10 GiB.
        std::uint64_t limit = std::min<std::uint64_t>(first->total_commit / 20, 512 * MIB);
        commit_low = first->available_commit < limit;
    }
    if (!second)
        return commit_low ? MemoryLevel::low : MemoryLevel::normal;
    std::uint64_t t = memory_threshold(second->total_physical);
    if (second->available_physical < t / 2)
        return MemoryLevel::critical;
    if (second->available_physical < t || commit_low)
        return MemoryLevel::low;
    return MemoryLevel::normal;
}

std::optional<platform::MemoryFigures> memory_status(App& app)
{
    return app.system().memory_figures();
}

MemoryLevel memory_level(App& app)
{
    auto first = memory_status(app);
    auto second = memory_status(app);
    return memory_level_of(first, second);
}


} // namespace ombrix

namespace ombrix {

bool has_recent_draft(App& app, const ServiceRuntime& runtime)
{
    return has_recent_draft_at(runtime, app.clock().monotonic());
}

// Takes no lock itself, so the caller must already hold the state lock that guards the popup list.
bool has_popup_window(App& app, const std::string& service_id)
{
    return has_popup_label(app.shared(), service_id);
}

} // namespace ombrix
