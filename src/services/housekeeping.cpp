/*
 * Runs the periodic upkeep of the app and handles the return of its main window. The loop waits,
 * then passes the time read before the wait to a tick, which compares it with the present to spot
 * a suspend. A tick gathers its facts about window, memory, power and input without holding the
 * state lock, takes its decisions in a single hold of it, and acts on them after release. Window
 * work goes to the main thread and slow jobs to background threads. The window's return bumps a
 * generation counter under the lock, so a tick holding older window readings gives up instead of
 * acting on them.
 */
#include "services/housekeeping.h"

#include "base/log.h"
#include "base/time.h"
#include "bridge/live_code.h"
#include "bridge/page_activity.h"
#include "bridge/recent_notifications.h"
#include "downloads/download_list.h"
#include "downloads/download_operations.h"
#include "downloads/download_poll.h"
#include "lock/locking.h"
#include "services/cache_jobs.h"
#include "services/memory_relief.h"
#include "services/recovery.h"
#include "services/stage.h"
#include "services/status_sender.h"
#include "services/visits.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/tray_menu.h"
#include "shell/tray_values.h"
#include "state/file_ops.h"
#include "state/icons_json.h"
#include "state/save_source.h"
#include "state/write_atomic.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t WALL_TICKS_PER_SECOND = 10'000'000;
// A wait lasts about 10 s, so a wall-clock gap above 40 s between its start and the check in the
// tick is taken for a suspend.
constexpr auto RESUME_AFTER = 40s;
constexpr auto LONG_SUSPEND = 610s;
constexpr auto TRIM_EVERY = 86'400s;
constexpr auto ICONS_EVERY = 60s;
constexpr auto POWER_READ_EVERY = 60s;
constexpr auto STALE_DOWNLOAD = 180s;
constexpr auto REFOCUS_CHROME_AFTER = 150ms;

// Atomic, so a change can be marked without taking the state lock.
std::atomic<bool> g_icons_dirty{false};

std::string view_label(std::string_view id)
{
    return "svc-" + std::string(id);
}

// Wall-clock ticks as a duration.
platform::Clock::Duration wall_duration(std::uint64_t ticks)
{
    // One tick is 100 ns: 25,000,000 ticks give 2 s and a remainder of 5,000,000, which adds 0.5
    // s.
    return std::chrono::duration_cast<platform::Clock::Duration>(
        std::chrono::seconds(ticks / WALL_TICKS_PER_SECOND) +
        std::chrono::nanoseconds((ticks % WALL_TICKS_PER_SECOND) * 100));
}

// Drops the fraction: 59.9 s counts as 59, so a limit of whole seconds is never met early.
std::int64_t whole_seconds(platform::Clock::Duration d)
{
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

TickTimes times_now(App& app)
{
    return {app.clock().monotonic(), app.clock().wall_filetime()};
}

// Keeps the two copies of the flag equal. Both callers hold the state lock.
void set_put_away_flag(App& app, Shared& shared, bool on)
{
    shared.housekeeping.put_away = on;
    // The window title reads the mark there.
    tray_values(app).put_away = on;
}

// The put-away step of the chrome view, on the main thread.
void chrome_put_away(App& app)
{
    auto chrome = app.system().webview(CHROME_LABEL);
    if (!chrome)
        return;
    auto& shared = app.shared();
    {
        // This step was posted by a tick, and window_back may have run before it got its turn.
        // Without the second look at the flag, the view could be hidden in a window that is
        // already back.
        auto guard = shared.lock();
        if (!shared.housekeeping.put_away)
            return;
    }
    // An engine without memory targets says so; the view is hidden all the same.
    (void)chrome->set_memory_target(platform::MemoryTarget::low);
    auto main = app.system().window(MAIN_WINDOW_LABEL);
    if (!main)
        return;
    // Hides the view only on a definite answer; when a reading fails, the view stays as it is.
    auto visible = main->is_visible();
    if (visible && !*visible) {
        set_chrome_visible(app, false);
        return;
    }
    auto minimized = main->is_minimized();
    if (minimized && *minimized)
        set_chrome_visible(app, false);
}

// The body outlives the caller's scope, so it must own what it captures, apart from the app. A
// thread that does not start is logged and the caller carries on.
void start_job(const char* what, std::function<void()> body)
{
    if (auto started = start_background_thread("", std::move(body)); !started)
        log_line(fmt::format("{}: not started ({})", what, started.error()));
}

void show_after_window_back(App& app, std::optional<std::string> to_wake)
{
    bool still_active = false;
    if (to_wake) {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // This runs on a background thread, so the user may have switched services since the wake
        // was decided. In that case the service now active is shown and the old one is not loaded.
        still_active = shared.state.active_service && *shared.state.active_service == *to_wake;
    }
    if (!still_active) {
        show_active_service(app, false);
        return;
    }
    if (auto opened = open_service(app, *to_wake, true); !opened)
        log_line(fmt::format("could not load {}: {}", *to_wake, opened.error()));
}

} // namespace

void mark_icons_dirty()
{
    g_icons_dirty.store(true);
}

void mark_icon_cache_dirty(App&)
{
    mark_icons_dirty();
}

bool should_auto_lock(const Shared& shared, std::optional<platform::Clock::Duration> idle, const TickTimes& times)
{
    // While a service is capturing, missing input does not count as absence. The time put away and
    // the gap since the last tick still do.
    if (idle && std::ranges::any_of(shared.runtimes, [](const auto& entry) { return entry.second.capturing; }))
        idle.reset();
    const auto& settings = shared.state.settings;
    if (shared.locked || !settings.lock || settings.lock_after_minutes == 0)
        return false;
    std::int64_t limit = std::int64_t{settings.lock_after_minutes} * 60;
    std::optional<platform::Clock::Duration> since_tick;
    // The gap since the last tick covers a suspend. A wall clock that was set back is ignored, as
    // the unsigned subtraction would wrap to a huge span.
    if (const auto& last = shared.housekeeping.last_tick_wall; last && times.wall >= *last)
        since_tick = wall_duration(times.wall - *last);
    // The times are compared one by one, not added up. With a setting of 5 minutes the limit is
    // 300 s, and any single one that reaches it locks.
    for (const auto& d : {put_away_time(shared, times), since_tick, idle})
        if (d && whole_seconds(*d) >= limit)
            return true;
    return false;
}

bool is_stale_active_download(const LiveDownload& download, platform::Clock::Instant now)
{
    // A download that never recorded progress has nothing to be stale against.
    return download.state == DOWNLOAD_ACTIVE && download.progress_at != platform::Clock::Instant{} &&
           now - download.progress_at > STALE_DOWNLOAD;
}

Housekeeping::Housekeeping(App& app) : Housekeeping(app, real_file_ops()) {}

// The daily trim counts from construction, so the first one comes after 86,400 s and not on the
// first tick.
Housekeeping::Housekeeping(App& app, FileOps& files)
    : m_app(app), m_files(files), m_last_trim(app.clock().monotonic())
{
}

TickTimes Housekeeping::wait()
{
    auto& clock = m_app.clock();
    TickTimes start = times_now(m_app);
    // A wall clock before the Unix epoch is not used as a deadline; that case and a wait that
    // cannot be made fall through to the polling below.
    if (start.wall >= platform::FILETIME_UNIX_EPOCH &&
        clock.wait_wall(start.wall + TICK_WAIT.count() * WALL_TICKS_PER_SECOND, TICK_WAIT))
        return start;
    TickTimes fallback = times_now(m_app);
    for (;;) {
        TickTimes now = times_now(m_app);
        // Ends after 10 s on either clock, since the monotonic one may stand still in a suspend.
        // The check for a wall clock set back comes before the subtraction, which would otherwise
        // wrap.
        if (now.now - fallback.now >= TICK_WAIT || now.wall < fallback.wall ||
            now.wall - fallback.wall >= TICK_WAIT.count() * WALL_TICKS_PER_SECOND)
            break;
        clock.sleep_for(1s);
    }
    // The reading from before any waiting is returned, so that the tick sees the whole span,
    // including time spent suspended.
    return start;
}

// Asks the system at most once in 60 s. A failed reading gives the default state and is kept just
// as long.
PowerState Housekeeping::read_power(platform::Clock::Instant now)
{
    if (m_power_cache && now - m_power_cache->first < POWER_READ_EVERY)
        return m_power_cache->second;
    PowerState power;
    if (auto reading = m_app.system().power_reading()) {
        power.on_battery = reading->on_battery;
        // The percentage counts only on battery and up to 100. Otherwise it is stored as 0, so
        // percent_known has to be checked before it is used.
        power.percent_known = reading->on_battery && reading->percent && *reading->percent <= 100;
        power.percent = power.percent_known ? *reading->percent : 0;
    }
    m_power_cache = {now, power};
    return power;
}

bool Housekeeping::icons_step(platform::Clock::Instant now)
{
    // Checked before the flag is taken, so a change that comes too soon after a write stays marked
    // for a later tick. The first write has no earlier time to wait for.
    if (m_last_icon_write && now - *m_last_icon_write <= ICONS_EVERY)
        return false;
    // The flag is cleared before the icons are read. A change made during the write sets it again
    // and gets its own rewrite; clearing it afterwards would lose that change.
    if (!g_icons_dirty.exchange(false))
        return false;
    auto& shared = m_app.shared();
    // Taken before the state lock and held through the write. Code that needs both must keep this
    // order.
    std::lock_guard icons(icons_lock());
    std::optional<std::string> text;
    {
        auto guard = shared.lock();
        if (m_app.config_folder) {
            // Hands out pointers into the runtime map, valid only while the state lock is held;
            // the text is therefore built inside this block and written to disk after it.
            auto favicon_of = [&shared](const std::string& id) -> const std::string* {
                auto it = shared.runtimes.find(id);
                return it != shared.runtimes.end() && it->second.favicon ? &*it->second.favicon : nullptr;
            };
            text = icons_to_json(service_icons_map(shared.state.services, favicon_of));
        }
    }
    bool written = false;
    if (text) {
        written = write_atomic(*m_app.config_folder / "icons.json", *text, false, m_files, m_app.clock()).has_value();
        // The change is still unwritten: the next rewrite tries again.
        if (!written)
            g_icons_dirty.store(true);
    }
    // Set after a failed write too, so a failing disk is tried again only after the usual
    // interval.
    m_last_icon_write = m_app.clock().monotonic();
    return written;
}

// The members used here have no lock of their own, so two ticks on one object must not overlap.
void Housekeeping::tick(const TickTimes& start)
{
    App& app = m_app;
    auto& shared = app.shared();
    auto& clock = app.clock();
    const auto after_wait = clock.monotonic();

    // 1, 2: the live code and the frame reports.
    std::vector<std::string> flag_changes;
    {
        auto guard = shared.lock();
        drop_expired_one_time_code(shared, after_wait);
        flag_changes = expire_frame_reports(shared, after_wait);
    }
    for (const auto& id : flag_changes)
        emit_status_throttled(app, id);

    // 3: the icon cache.
    icons_step(after_wait);

    // 4, 5: a resume from suspend, and the daily trim.
    TickTimes now = times_now(app);
    bool long_resume = false;
    // The comparison comes first because the subtraction is unsigned: a wall clock set back during
    // the wait must not look like a long suspend.
    if (now.wall >= start.wall && wall_duration(now.wall - start.wall) > RESUME_AFTER) {
        auto wall_away = wall_duration(now.wall - start.wall);
        auto counted = now.now - start.now;
        // The part of the gap the monotonic clock missed: 700 s by the wall and 650 s counted
        // leave 50 s. It is held at zero when the monotonic clock ran further than the wall.
        auto uncounted = std::max(wall_away - counted, platform::Clock::Duration::zero());
        log_line(fmt::format(
            "resumed from suspend ({} s away, {} s of it not counted by the clock); retrying failed pages in 5 s",
            whole_seconds(wall_away), whole_seconds(uncounted)));
        {
            auto guard = shared.lock();
            // Moving the stamp back adds the missed time to how long the service has been asleep.
            // Stamps too close to the clock's zero are left alone, so none goes below it.
            for (auto& [id, record] : shared.runtimes)
                if (record.asleep_since_time.time_since_epoch() >= uncounted)
                    record.asleep_since_time -= uncounted;
            shared.last_visit_end = now.now;
            // Restarts the 180 s of patience; otherwise the time away could make a download look
            // stalled in this very tick.
            for (auto& download : shared.downloads)
                if (download.state == DOWNLOAD_ACTIVE)
                    download.progress_at = now.now;
        }
        start_job("retry after resume", [&app] { retry_after_resume(app); });
        // Both clocks must show at least 610 s: 700 s by the wall with only 20 s counted starts no
        // trim here. A trim started here also restarts the daily interval.
        if (wall_away >= LONG_SUSPEND && counted >= LONG_SUSPEND) {
            long_resume = true;
            m_last_trim = after_wait;
            start_job("session cache trim", [&app] { trim_session_caches(app); });
        }
    }
    if (!long_resume && after_wait - m_last_trim >= TRIM_EVERY) {
        m_last_trim = after_wait;
        start_job("session cache trim", [&app] { trim_session_caches(app); });
    }

    // 6: a timed do-not-disturb that ended.
    if (app.tray_checks() && timed_dnd_ended(app, now_ms(clock)))
        schedule_title_refresh(app);

    // 7: the window, asked without the lock.
    std::uint64_t generation = 0;
    {
        auto guard = shared.lock();
        // Read before the window is asked, so that a return during the questions below shows up as
        // a changed number.
        generation = shared.housekeeping.window_generation;
    }
    bool visible = true;
    bool minimized = false;
    if (app.system().window(MAIN_WINDOW_LABEL)) {
        // The state lock must be free while this waits for the main thread, since work there, such
        // as chrome_put_away, takes the same lock.
        auto v = on_main(app, [&app] {
            auto main = app.system().window(MAIN_WINDOW_LABEL);
            return main ? main->is_visible() : platform::PlatformResult<bool>(true);
        });
        // The call or the reading inside it can fail. An unreadable window counts as visible and
        // not minimized, so a failure never makes it look put away.
        visible = !v || !*v || **v;
        auto m = on_main(app, [&app] {
            auto main = app.system().window(MAIN_WINDOW_LABEL);
            return main ? main->is_minimized() : platform::PlatformResult<bool>(false);
        });
        minimized = m && *m && **m;
    }
    const bool put_away_now = !visible || minimized;

    // 8, 9, 10: memory, power and input idle.
    auto level = memory_level(app);
    auto power = read_power(clock.monotonic());
    bool lock_possible = false;
    {
        auto guard = shared.lock();
        const auto& s = shared.state.settings;
        lock_possible = !shared.locked && s.lock && s.lock_after_minutes != 0;
    }
    // Asked for only when a lock is possible. should_auto_lock checks the settings again later, as
    // they may change before the lock is taken.
    std::optional<platform::Clock::Duration> idle;
    if (lock_possible)
        idle = app.system().input_idle();
    // Only a change of level is logged. The stored level starts as normal, so a first normal
    // reading writes nothing.
    if (level != m_last_memory_level) {
        m_last_memory_level = level;
        const char* word = level == MemoryLevel::normal ? "no longer low"
                           : level == MemoryLevel::low  ? "low"
                                                        : "critically low";
        log_line(fmt::format("memory {}: {}", word, memory_figures_text(app)));
    }

    // 11: the decisions, in one hold of the lock.
    bool call_window_back = false;
    bool auto_lock = false;
    bool just_put_away = false;
    bool was_put_away = false;
    SleepDecision sleeps;
    std::vector<std::filesystem::path> stale_paths;
    VisitAction visit;
    {
        auto guard = shared.lock();
        auto& hk = shared.housekeeping;
        // The window came back while it was being asked about, so the readings are out of date.
        // The rest of the tick is dropped, and the next one starts from new readings.
        if (hk.window_generation != generation)
            return;
        TickTimes decided = times_now(app);
        hk.power = power;
        tray_values(app).on_battery = power.on_battery;
        // Catches a return that window_back has not handled yet. It is worked out before
        // decide_sleeps below, which can set the wake flag.
        call_window_back = !put_away_now && (hk.put_away || hk.wake_on_window_back);
        // Must come before last_tick_wall is overwritten below, or the gap since the last tick
        // would be zero and a suspend would go unnoticed.
        auto_lock = should_auto_lock(shared, idle, decided);
        was_put_away = shared.put_away_time.has_value();
        if (put_away_now) {
            if (!shared.put_away_time) {
                shared.put_away_time = decided.now;
                // Uses the wall time of the previous tick because the window may have gone at any
                // moment since then. It is empty if no tick has got this far before.
                hk.put_away_wall = hk.last_tick_wall;
            }
            just_put_away = !hk.put_away;
            set_put_away_flag(app, shared, true);
        } else if (shared.put_away_time) {
            // Only the times are cleared. The put-away flag stays for window_back, which needs it
            // to know that the chrome view's memory target has to be restored.
            shared.put_away_time.reset();
            hk.put_away_wall.reset();
        }
        hk.last_tick_wall = decided.wall;
        // Comes after the power state and the put-away time are stored, because the sleep rules
        // read both from the shared state.
        sleeps = decide_sleeps(app, shared, level, decided);
        auto ms = now_ms(clock);
        for (auto& download : shared.downloads) {
            if (is_stale_active_download(download, decided.now)) {
                download.state = std::string(DOWNLOAD_FAILED);
                download.finished = ms;
                stale_paths.push_back(download.path);
            }
        }
        if (!stale_paths.empty())
            shared.request_save();
        visit = visit_step(app, shared, level, decided.now);
    }

    // 12 to 20: what the decisions say, without the lock.
    if (put_away_now != was_put_away)
        log_line(fmt::format("window {} (visible {}, minimized {})", put_away_now ? "put away" : "back", visible,
                             minimized));
    // Locking comes before window_back, which chooses where the focus goes by whether the app is
    // locked.
    if (auto_lock)
        lock_now(app, false);
    if (call_window_back)
        window_back(app);
    if (just_put_away) {
        show_active_service(app, false);
        app.loop().post([&app] { chrome_put_away(app); });
    }
    bool downloading = false;
    {
        auto guard = shared.lock();
        downloading = any_download_active(shared);
    }
    if (downloading)
        app.loop().post([&app] { poll_download_progress(app); });
    if (!stale_paths.empty()) {
        emit_downloads(app);
        // The path is captured by value: the posted call may run after this tick and its list are
        // gone.
        for (auto& path : stale_paths)
            app.loop().post([&app, path] { cancel_download_operation(app, path); });
    }
    carry_out_visit(app, visit);
    carry_out_sleeps(app, sleeps);
}

void housekeeping_loop(App& app)
{
    Housekeeping housekeeping(app);
    while (!app.quitting.load()) {
        auto start = housekeeping.wait();
        // Checked again because quitting may begin during the wait, and no tick should start after
        // that.
        if (app.quitting.load())
            break;
        housekeeping.tick(start);
    }
}

void window_back(App& app)
{
    auto& shared = app.shared();
    bool lock = false;
    std::optional<std::string> active;
    {
        auto guard = shared.lock();
        // Decided before the put-away time is cleared below, since that time may be what calls for
        // the lock. Input idle is left out.
        lock = should_auto_lock(shared, std::nullopt, times_now(app));
    }
    if (lock)
        lock_now(app, false);
    {
        auto guard = shared.lock();
        // While locked, the active service's notifications are kept, as the user has not seen its
        // page yet.
        if (shared.state.active_service && !shared.locked)
            active = shared.state.active_service;
    }
    if (active)
        forget_service_notifications(app, *active);
    set_chrome_visible(app, true);

    std::optional<std::string> to_wake;
    bool was_put_away = false;
    bool locked = false;
    bool chrome_focus = false;
    std::optional<std::string> focus_id;
    {
        auto guard = shared.lock();
        auto& hk = shared.housekeeping;
        shared.put_away_time.reset();
        hk.put_away_wall.reset();
        // Makes a tick that read the window before this point drop its decisions instead of
        // marking the window as put away again.
        ++hk.window_generation;
        // Reads and clears the flag in one step, so that one sleep leads to one wake even if the
        // window gains the focus repeatedly.
        if (std::exchange(hk.wake_on_window_back, false) && shared.state.active_service)
            to_wake = shared.state.active_service;
        was_put_away = hk.put_away;
        set_put_away_flag(app, shared, false);
        locked = shared.locked;
        chrome_focus = std::exchange(hk.chrome_focus_pending, false);
        if (std::exchange(shared.focus_pending, false) && shared.state.active_service)
            focus_id = shared.state.active_service;
    }
    // The lock was released in between, so the service must still be the active one before its
    // view takes the focus.
    if (focus_id && is_active_service(app, *focus_id)) {
        (void)on_main(app, [&app, &focus_id] {
            if (auto view = app.system().webview(view_label(*focus_id)))
                (void)view->focus();
        });
    }
    if (chrome_focus && locked) {
        auto focus_chrome = [&app] {
            (void)on_main(app, [&app] {
                if (auto chrome = app.system().webview(CHROME_LABEL))
                    (void)chrome->focus();
            });
        };
        // Focuses at once and again after 150 ms. The second time is skipped if the app was
        // unlocked meanwhile, so the focus is not pulled away from a service.
        focus_chrome();
        start_job("refocus chrome", [&app, focus_chrome] {
            app.clock().sleep_for(REFOCUS_CHROME_AFTER);
            bool still = false;
            {
                auto& s = app.shared();
                auto guard = s.lock();
                still = s.locked;
            }
            if (still)
                focus_chrome();
        });
    }
    // Undoes the low memory target set by chrome_put_away.
    if (was_put_away) {
        (void)on_main(app, [&app] {
            if (auto chrome = app.system().webview(CHROME_LABEL))
                (void)chrome->set_memory_target(platform::MemoryTarget::normal);
        });
    }
    // An ordinary gain of focus, with nothing put away and nothing to wake, ends here.
    if (!was_put_away && !to_wake)
        return;
    log_line(to_wake ? fmt::format("window back: waking {}", *to_wake) : std::string("window back: showing the active service"));
    start_job("window back", [&app, to_wake] { show_after_window_back(app, to_wake); });
}

} // namespace ombrix
