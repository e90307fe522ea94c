/*
 * Brings services back after their page or browser process ends and repeats page loads that
 * failed. A process failure is judged and logged in on_process_failed, which either reloads the
 * view in place or hands a ReloadOrder to a background thread; there reload_after_crash puts the
 * service to sleep and then reopens, queues or leaves it. Failed loads take another path, through
 * retry_failed_load, called by a timer or by a pass over the failed pages. Both paths work on the
 * runtime records under the shared lock and compare the sleep generation, so work meant for an
 * earlier view of a service is dropped.
 */
#include "services/recovery.h"

#include "base/log.h"
#include "base/url.h"
#include "services/load_failures.h"
#include "services/memory_relief.h"
#include "services/retry_requests.h"
#include "services/runtime_records.h"
#include "services/sleep.h"
#include "services/status_sender.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <optional>

namespace ombrix {

namespace {

using namespace std::chrono_literals;
using Instant = platform::Clock::Instant;

constexpr auto AGAIN_WITHIN = 30s;
// Reports of one exit of the shared browser by its several views come within this time of each other.
constexpr auto SAME_EXIT_WITHIN = 5s;
// Tries per service counted by queue_keep_awake_retry; the fourth is turned down.
constexpr std::uint8_t KEEP_AWAKE_RETRIES = 3;
constexpr auto RESUME_RETRY_DELAY = 5s;
constexpr auto RETRY_WAIT = 6s;
// The wait per page once one page of the same pass has used up the full RETRY_WAIT.
constexpr auto RETRY_WAIT_CUT = 1200ms;
constexpr auto RETRY_POLL = 50ms;
constexpr std::string_view SHARED_BROWSER_NOTICE = "The shared browser restarted; your services are coming back.";

// Used for the number in the log. Unlike the shared list of exit times it forgets nothing, so it
// covers the whole run.
std::atomic<std::uint32_t> g_shared_browser_exits{0};

std::string view_label(std::string_view id)
{
    return "svc-" + std::string(id);
}

// True for a third failure still in the list, however far apart they are, or for a second one
// under 30 s after the first. Failures at 0 s and 29 s count as again, at 0 s and 30 s they do
// not. The list must be in time order and already cleared of old entries.
bool failing_again(const std::vector<Instant>& times, Instant now)
{
    return times.size() > 2 || (times.size() == 2 && now - times.front() < AGAIN_WITHIN);
}

bool contains(const std::vector<std::string>& ids, std::string_view id)
{
    return std::ranges::find(ids, id) != ids.end();
}

// A service waits in one of two lists. Both are looked at so that it is not queued twice. The
// caller holds the shared lock, as for the two helpers below.
bool held_for_memory(const Shared& shared, std::string_view id)
{
    return contains(shared.memory_slept, id) || contains(shared.memory_deferred, id);
}

bool is_keeper(const Shared& shared, std::string_view id)
{
    const Service* service = find_service(shared.state.services, id);
    return service && service->enabled && service->keep_awake;
}

void hold_for_memory(Shared& shared, const std::string& id)
{
    if (!held_for_memory(shared, id))
        shared.memory_slept.push_back(id);
}

// The shared browser's exit as one view reports it: counted, logged and told to the user only by the
// first report. Answers `again`.
bool note_shared_browser_exit(App& app)
{
    auto& shared = app.shared();
    auto now = app.clock().monotonic();
    bool again = false;
    bool new_exit = false;
    {
        auto guard = shared.lock();
        auto& exits = shared.shared_browser_exits;
        // Measured from the report that was recorded, since later reports of the same exit are not
        // added. Reports at 0 s, 1 s and 4 s are one exit; one at 5 s is a new one.
        new_exit = exits.empty() || now - exits.back() >= SAME_EXIT_WITHIN;
        again = new_exit ? note_failure_time(exits, now) : failing_again(exits, now);
    }
    if (new_exit) {
        auto n = g_shared_browser_exits.fetch_add(1) + 1;
        log_line(fmt::format("shared browser exited (crash {} this session)", n));
        // The notice promises that the services come back, so it is withheld when the exit counts
        // as again and they are left asleep.
        if (!again && !app.quitting.load())
            app.post_notice(SHARED_BROWSER_NOTICE);
    }
    return again;
}

// Gathered in one go under the shared lock and used after its release, for the log line and the
// choice of what to do. The count means page crashes or exits of the shared browser, depending on
// the outcome kind.
struct FailureFacts {
    bool again = false;
    std::size_t count = 0;
    bool keep = false;
    bool download = false;
    bool on_screen = false;
    bool back_later = false;
};

// The first condition that holds picks the words: a repeated failure comes before a running
// download, then the screen, then staying awake. A third page crash gives "3 crashes in 10 min"
// with the memory figures, while a second one within 30 s gives the shorter text.
std::string line_end(const FailureFacts& f, OutcomeKind kind, bool memory_low, App& app)
{
    const bool page = kind == OutcomeKind::page;
    if (f.again) {
        if (f.count > 2 && page)
            return fmt::format("; {} crashes in 10 min ({}), left asleep", f.count, memory_figures_text(app));
        if (f.count > 2)
            return fmt::format("; {} exits of the shared browser in 10 min ({}), left asleep", f.count,
                               memory_figures_text(app));
        return page ? "; crashed again within 30 s, left asleep"
                    : "; shared browser exited again within 30 s, left asleep";
    }
    if (f.download)
        return "; a download is running, reloading in place";
    if (f.on_screen)
        return "; reloading";
    if (f.keep) {
        if (!memory_low)
            return "; reloading";
        return fmt::format("; memory is low ({}), {}", memory_figures_text(app),
                           f.back_later ? "back when the window is" : "left asleep");
    }
    return f.back_later ? "; back when the window is" : "; left asleep";
}

void reopen(App& app, const std::string& id)
{
    if (auto opened = open_service(app, id, true); !opened)
        log_line(fmt::format("could not reload {}: {}", id, opened.error()));
}

} // namespace

// Drops failures that are FAILURE_WINDOW old or older before adding this one, so the answer
// includes the present failure. The list is shared state: callers hold the lock.
bool note_failure_time(std::vector<Instant>& times, Instant now)
{
    std::erase_if(times, [now](Instant t) { return now - t >= FAILURE_WINDOW; });
    times.push_back(now);
    return failing_again(times, now);
}

// Acts only on a real change: a report for an earlier generation, an unloaded view or a state
// already noted ends without a log line or status. The record is copied under the lock so that
// logging and sending happen after its release.
void on_page_unresponsive(App& app, const std::string& service_id, std::uint32_t generation, bool unresponsive)
{
    std::optional<ServiceRuntime> copy;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        if (record && record->sleep_generation == generation && record->loaded() &&
            record->unresponsive != unresponsive) {
            record->unresponsive = unresponsive;
            copy = *record;
        }
    }
    if (!copy)
        return;
    log_line(fmt::format("{}: page {}", service_id, unresponsive ? "not responding" : "responding again"));
    emit_service_status(app, *copy);
}

void on_responsiveness_changed(App& app, const std::string& service_id, std::uint32_t generation, bool responsive)
{
    on_page_unresponsive(app, service_id, generation, !responsive);
}

// Sorts a failure by kind, notes it in the record, then picks between a reload in place and a
// background reload. An unresponsive page is only marked, since its process still runs.
void on_process_failed(App& app, const std::string& service_id, std::uint32_t generation,
                       const platform::ProcessFailure& failure)
{
    using platform::ProcessFailureKind;
    auto& shared = app.shared();
    if (failure.kind == ProcessFailureKind::other)
        return;
    if (failure.kind == ProcessFailureKind::render_unresponsive) {
        // The backends report the page's answer again through on_responsiveness, which clears the mark.
        on_page_unresponsive(app, service_id, generation, true);
        return;
    }
    bool shared_browser = false;
    if (failure.kind == ProcessFailureKind::browser_exited) {
        auto guard = shared.lock();
        if (auto* record = runtime_entry(shared.runtimes, service_id))
            shared_browser = record->shared_browser;
    }
    // A browser of the service's own is its page's process as far as recovery goes.
    OutcomeKind kind = OutcomeKind::page;
    bool again = false;
    // The exit is noted before the view's generation is checked further down, so a report from an
    // outdated view still counts as an exit of the shared browser.
    if (shared_browser) {
        again = note_shared_browser_exit(app);
        kind = again ? OutcomeKind::shared_browser_again : OutcomeKind::shared_browser;
    }
    // Anything but normal counts as low. The value travels in the order, so reload_after_crash
    // decides with the level logged here.
    const bool memory_low = memory_level(app) != MemoryLevel::normal;

    FailureFacts facts;
    {
        auto guard = shared.lock();
        const bool visited = shared.visited_id && *shared.visited_id == service_id;
        const bool active = shared.state.active_service && *shared.state.active_service == service_id;
        const bool put_away = shared.put_away_time.has_value();
        auto* record = runtime_entry(shared.runtimes, service_id);
        // The crashed mark stops a second report about the same view from being counted and from
        // starting another reload.
        if (!record || record->sleep_generation != generation || !record->loaded() || record->crashed)
            return;
        auto now = app.clock().monotonic();
        if (kind == OutcomeKind::page) {
            facts.again = note_failure_time(record->crash_times, now);
            facts.count = record->crash_times.size();
        } else {
            // An exit of the shared browser also goes into the service's own list, though the
            // answer comes from the shared one. A page crash 20 s after such an exit is therefore
            // its second failure within 30 s and leaves the service asleep.
            std::erase_if(record->crash_times, [now](Instant t) { return now - t >= FAILURE_WINDOW; });
            record->crash_times.push_back(now);
            facts.again = again;
            facts.count = shared.shared_browser_exits.size();
        }
        facts.keep = is_keeper(shared, service_id) && (!active || put_away);
        facts.download = kind == OutcomeKind::page && service_has_active_download(shared, service_id);
        // A view about to be reloaded in place stays unmarked; otherwise its next crash would be
        // dropped by the check above.
        if (!(facts.download && !facts.again))
            record->crashed = true;
        if (visited)
            record->visit_crash_mark = true;
        // At most one of these two is true, and both are false for a service that is not the
        // active one.
        facts.on_screen = active && !put_away;
        facts.back_later = active && put_away;
    }
    log_line(fmt::format("{}: web process ended ({}){}", service_id, failure.text,
                         line_end(facts, kind, memory_low, app)));
    // The view is kept and reloaded instead of being put to sleep. The unresponsive mark is
    // cleared first, because the page it spoke of has ended.
    if (facts.download && !facts.again) {
        on_page_unresponsive(app, service_id, generation, false);
        if (auto view = app.system().webview(view_label(service_id)))
            (void)view->reload();
        return;
    }
    ReloadOrder order{kind, service_id, generation, facts.again, memory_low};
    // The order is captured by value, as the locals of this function are gone while the thread
    // runs.
    if (auto started = start_background_thread("", [&app, order] { reload_after_crash(app, order); }); !started)
        log_line(fmt::format("could not reload {}: {}", service_id, started.error()));
}

// Sleep comes first and is tied to the failed generation; if it does not take place, nothing is
// reopened. The active service and the window's state are then read afresh, since both may have
// changed since the crash was logged.
void reload_after_crash(App& app, ReloadOrder order)
{
    auto& shared = app.shared();
    const std::string& id = order.service_id;
    if (!sleep_service(app, id, SleepMode::generation, order.generation))
        return;
    if (order.kind == OutcomeKind::page) {
        // After repeated crashes the service stays asleep, which ends a loop of crashing and
        // reloading.
        if (order.again)
            return;
        bool open = false;
        bool background = false;
        {
            auto guard = shared.lock();
            const bool active = shared.state.active_service && *shared.state.active_service == id;
            const bool put_away = shared.put_away_time.has_value();
            open = active && !put_away;
            if (active && put_away)
                shared.housekeeping.wake_on_window_back = true;
            // A service kept awake loads without being shown, but not while memory was low at the
            // crash.
            background = !open && !order.memory_low && is_keeper(shared, id);
        }
        if (open) {
            reopen(app, id);
        } else if (background) {
            if (auto loaded = load_service_view(app, id); !loaded)
                report_background_load_failure(app, id, loaded.error());
        }
        return;
    }
    // For the shared browser, the first exit reopens the service on screen and puts those kept
    // awake on the waiting list. On a repeat the service on screen stays asleep, and the others
    // join the list through the counted tries.
    bool open = false;
    {
        auto guard = shared.lock();
        const bool active = shared.state.active_service && *shared.state.active_service == id;
        const bool put_away = shared.put_away_time.has_value();
        const bool keeper = is_keeper(shared, id);
        const bool first_exit = order.kind == OutcomeKind::shared_browser;
        if (active && put_away && first_exit)
            shared.housekeeping.wake_on_window_back = true;
        if (active && !put_away)
            open = first_exit;
        else if (keeper && first_exit)
            hold_for_memory(shared, id);
        else if (keeper)
            (void)queue_keep_awake_retry(shared, id);
    }
    if (open)
        reopen(app, id);
}

// Puts a service kept awake back on the waiting list and tells whether it did. The caller holds
// the shared lock. A service already waiting returns false without using up a try; otherwise calls
// one to three are queued and the fourth is not.
bool queue_keep_awake_retry(Shared& shared, const std::string& service_id)
{
    if (!is_keeper(shared, service_id) || held_for_memory(shared, service_id))
        return false;
    auto& count = shared.keep_awake_retries[service_id];
    // Stops at 255, the largest value of a byte, so the count cannot wrap round to a low number
    // and grant new tries.
    if (count < 255)
        ++count;
    if (count > KEEP_AWAKE_RETRIES)
        return false;
    shared.memory_slept.push_back(service_id);
    return true;
}

// Queues under the lock and logs after it, so that the line promises another try only when one was
// really queued.
void report_background_load_failure(App& app, const std::string& service_id, const std::string& error)
{
    bool queued = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        queued = queue_keep_awake_retry(shared, service_id);
    }
    log_line(fmt::format("could not load {}: {}{}", service_id, error, queued ? "; trying again in a minute or so" : ""));
}

// Returns true once a reload or navigation has been started, which does not yet mean that the page
// loaded. A scheduled call must also match the failure count it was set for; for an unscheduled
// one that argument is ignored.
bool retry_failed_load(App& app, const std::string& service_id, std::uint32_t generation, bool scheduled,
                       std::uint32_t expected_failures)
{
    if (!service_webview(app, service_id))
        return false;
    auto& shared = app.shared();
    std::string address;
    {
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        if (!record || record->sleep_generation != generation || !record->retry_pending)
            return false;
        // The count has moved on since this timer was set, so its try is out of date.
        if (scheduled && record->failed_loads != expected_failures)
            return false;
        // Cleared under the same lock as the check, so of two callers one makes the attempt and
        // the other turns back.
        record->retry_pending = false;
        address = record->failed_address;
    }
    // The view's address is compared with the parsed and rewritten form, so a mere difference in
    // spelling does not look like another page. An address that cannot be parsed is compared as it
    // stands.
    std::string serialised = address;
    if (auto parsed = parse_url(address))
        serialised = parsed->href();
    // Read and acted on in one job, so that the page cannot move in between.
    auto answer = on_main(app, [&app, &service_id, &address, &serialised]() -> std::optional<std::string> {
        auto view = service_webview(app, service_id);
        if (!view)
            return std::string("navigate");
        auto current = view->url();
        if (current && *current == serialised)
            return view->reload() ? std::nullopt : std::optional<std::string>("reload");
        if (current) {
            // An ordinary web page at another address is left alone. Anything else in the view, or
            // no readable address, leads to a navigation to the failed address.
            auto page = parse_url(*current);
            if (page && (page->scheme == "http" || page->scheme == "https"))
                return std::string("it is on another page");
        }
        return view->navigate(address) ? std::nullopt : std::optional<std::string>("navigate");
    });
    // Two layers: an empty inner value means the attempt started and becomes an empty reason; an
    // empty outer one means there was no answer from the main thread and counts as a failed
    // navigation.
    std::string reason = answer ? answer->value_or(std::string()) : std::string("navigate");
    if (reason.empty())
        return true;
    log_line(fmt::format("{}: not retried ({})", service_id, reason));
    std::optional<std::uint32_t> next_count;
    {
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        // The try did not start, so the pending mark goes back for a later pass, provided that the
        // same view is still loaded, still failed and not marked again in the meantime.
        if (record && record->sleep_generation == generation && record->failed_loads > 0 && !record->retry_pending &&
            record->loaded()) {
            record->retry_pending = true;
            record->failed_address = address;
            // A timer's failed try counts as one more failed load and may set the next timer. An
            // unscheduled try, or a refused certificate, just stays pending.
            if (scheduled && !record->failed_cert) {
                ++record->failed_loads;
                const Service* service = find_service(shared.state.services, service_id);
                bool active = shared.state.active_service && *shared.state.active_service == service_id;
                bool keep_awake = service && service->keep_awake;
                // The active service and those kept awake go on being tried; others stop once
                // their count passes BACKGROUND_TRIES.
                if (active || keep_awake || record->failed_loads <= BACKGROUND_TRIES)
                    next_count = record->failed_loads;
            }
        }
    }
    if (next_count)
        (void)schedule_retry(app, service_id, generation, *next_count, retry_delay_seconds(*next_count));
    return false;
}

// Blocks its thread for the whole delay, so it must not run on the main thread. The failure count
// from the start of the wait goes along, and retry_failed_load drops the try if it no longer fits.
void delayed_retry(App& app, std::string service_id, std::uint32_t generation, std::uint32_t expected_failures,
                   platform::Clock::Duration delay)
{
    app.clock().sleep_for(delay);
    (void)retry_failed_load(app, service_id, generation, true, expected_failures);
}

// True while a started retry has no outcome yet: the pending mark is cleared but the failure count
// is still above zero. Another failure mark, a count of zero, sleep or a new generation makes it
// false.
bool is_failed_view(App& app, const std::string& service_id, std::uint32_t generation)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    auto* record = runtime_entry(shared.runtimes, service_id);
    return record && record->sleep_generation == generation && record->loaded() && !record->retry_pending &&
           record->failed_loads > 0;
}

void retry_after_resume(App& app)
{
    app.clock().sleep_for(RESUME_RETRY_DELAY);
    start_retry_failed_pages(app);
}

void start_retry_failed_pages(App& app)
{
    app.trace("retry failed pages");
    retry_requests().request([&app] { retry_failed_pages(app); });
}

// Goes through the failed pages one at a time, the order coming from active_then_recent. The list
// is read again each round, so pages that failed or recovered meanwhile are taken into account,
// and `tried` gives each service one attempt per pass, which makes the loop end.
void retry_failed_pages(App& app)
{
    auto& shared = app.shared();
    auto& clock = app.clock();
    std::vector<std::string> tried;
    platform::Clock::Duration limit = RETRY_WAIT;
    for (;;) {
        std::optional<std::pair<std::string, std::uint32_t>> next;
        {
            auto guard = shared.lock();
            std::vector<const ServiceRuntime*> failed;
            // Pages with a refused certificate are passed over.
            for (const auto& [id, record] : shared.runtimes)
                if (record.retry_pending && !record.failed_cert && !contains(tried, id))
                    failed.push_back(&record);
            auto order = active_then_recent(std::move(failed), shared.state.active_service);
            if (!order.empty())
                next = {order.front(), shared.runtimes.at(order.front()).sleep_generation};
        }
        if (!next)
            return;
        tried.push_back(next->first);
        // Nothing was started, so there is nothing to wait for.
        if (!retry_failed_load(app, next->first, next->second, false, 0))
            continue;
        auto started = clock.monotonic();
        while (is_failed_view(app, next->first, next->second)) {
            // A page that uses up its limit shortens the wait for all that follow in this pass.
            // Three pages that never answer take about 6 + 1.2 + 1.2 = 8.4 s instead of 18 s.
            if (clock.monotonic() - started >= limit) {
                limit = RETRY_WAIT_CUT;
                break;
            }
            clock.sleep_for(RETRY_POLL);
        }
    }
}

} // namespace ombrix
