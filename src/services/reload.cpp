/*
 * Reloads pages in their existing views, or rebuilds a view that a reload would not help. A run
 * over the open services takes a process-wide flag, collects the ids under the state lock and
 * hands them to a background thread, which passes them one by one to the same function that
 * reloads a single service. The flag has to be cleared on each way out: no ids, a thread that did
 * not start, the end of the run.
 */
#include "services/reload.h"

#include "base/log.h"
#include "services/app_navigation.h"
#include "services/permissions.h"
#include "services/runtime_records.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/restart.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace ombrix {

namespace {

// The one run of the process: the flag is taken with one exchange, so two callers never both start one.
std::atomic<bool> g_running{false};
// Progress for a caller that finds a run going; written by the holder of the flag and read without
// the state lock.
std::atomic<std::uint32_t> g_done{0};
std::atomic<std::uint32_t> g_total{0};

// A loaded view with a planned retry does not count as open, since the retry will load it anyway.
bool is_open(const ServiceRuntime& record)
{
    return record.loaded() && !record.retry_pending;
}

// With the state lock held: the open services that may be reloaded now, the active one first, then the
// most recently used.
std::vector<std::string> reloadable_ids(App& app, const Shared& shared)
{
    // These pointers lead into the runtime map and are good while the caller holds the lock; what
    // is returned are ids.
    std::vector<const ServiceRuntime*> records;
    for (const auto& [id, record] : shared.runtimes) {
        if (!is_open(record) || service_is_busy(app, shared, id, record))
            continue;
        if (shared.visited_id && *shared.visited_id == id)
            continue;
        records.push_back(&record);
    }
    return active_then_recent(std::move(records), shared.state.active_service);
}

void reload_run(App& app, std::vector<std::string> ids)
{
    auto& shared = app.shared();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Pauses between pages, not before the first: three pages take two pauses, 4 s.
        if (i > 0)
            app.clock().sleep_for(RELOAD_SPACING);
        bool still = false;
        {
            // A page may have become busy, been visited or gone to sleep during the pause, so it
            // is checked again. One that is passed over still counts as done.
            auto guard = shared.lock();
            auto now = reloadable_ids(app, shared);
            still = std::ranges::find(now, ids[i]) != now.end();
        }
        if (still)
            (void)reload_service_view(app, ids[i]);
        g_done.store(static_cast<std::uint32_t>(i + 1));
    }
    g_running.store(false);
}

bool shows_blank_page(App& app, const std::string& id)
{
    auto view = service_webview(app, id);
    if (!view)
        return false;
    // The address is read on the main thread, and a failure to get it counts as not blank.
    auto url = on_main(app, [view] { return view->url(); });
    return url && *url && **url == "about:blank";
}

} // namespace

std::expected<ReloadQueued, ReloadProgress> reload_services(App& app)
{
    if (g_running.exchange(true))
        return std::unexpected(ReloadProgress{g_done.load(), g_total.load()});
    auto& shared = app.shared();
    std::vector<std::string> ids;
    std::uint32_t left = 0;
    std::uint32_t open = 0;
    {
        auto guard = shared.lock();
        ids = reloadable_ids(app, shared);
        // With five services loaded, one of them busy and one awaiting a retry, the log says 3 of
        // 5 and left is 1.
        for (const auto& [id, record] : shared.runtimes) {
            if (record.loaded())
                ++open;
            if (is_open(record) && service_is_busy(app, shared, id, record))
                ++left;
        }
    }
    log_line(fmt::format("reloading {} of {} loaded services", ids.size(), open));
    auto queued = static_cast<std::uint32_t>(ids.size());
    if (ids.empty()) {
        g_running.store(false);
        return ReloadQueued{0, left};
    }
    g_done.store(0);
    g_total.store(queued);
    if (auto started = start_background_thread("", [&app, ids = std::move(ids)] { reload_run(app, ids); });
        !started) {
        g_running.store(false);
        log_line(fmt::format("reload all: not started ({})", started.error()));
        return ReloadQueued{0, left};
    }
    return ReloadQueued{queued, left};
}

std::expected<void, std::string> reload_service_view(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    bool rebuild = shows_blank_page(app, service_id);
    if (!rebuild) {
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        const Service* service = find_service(shared.state.services, service_id);
        if (record && record->unresponsive)
            rebuild = true;
        else if (record && service)
            rebuild = record->devtools_allowed != (service->devtools.value_or(false) && !service->is_private);
    }
    if (rebuild)
        return restart_service(app, service_id);
    std::optional<std::uint64_t> ask;
    {
        auto guard = shared.lock();
        // The ask is taken under the lock and ended after its release.
        ask = take_view_media_ask(shared, service_id, std::nullopt);
        if (auto* record = runtime_entry(shared.runtimes, service_id))
            record->host_answers.clear();
    }
    if (ask)
        emit_media_end(app, *ask);
    if (auto view = service_webview(app, service_id)) {
        // Marked before the reload is posted, so that a leave-page question it raises is already
        // known as the app's own. The posted call keeps its own hold on the view.
        mark_app_navigation(app, service_id);
        (void)app.loop().post([view] { (void)view->reload(); });
    }
    return {};
}

} // namespace ombrix
