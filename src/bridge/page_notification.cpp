/*
 * Decides whether a notification is dropped, held, recorded silently or shown, and posts the
 * toast. show_page_notification first refreshes the busy answer without the state lock, then calls
 * decide under it, and does the rest from the copied Decision with the lock released, because it
 * waits for the main thread. A notification that comes too soon after its service's last one is
 * stored in the runtime record; a background thread sleeps out the rest of the second and sends it
 * through show_page_notification again, so the rules are applied afresh.
 */
#include "bridge/page_notification.h"

#include "base/clean_text.h"
#include "base/log.h"
#include "base/page_address.h"
#include "base/time.h"
#include "bridge/live_code.h"
#include "bridge/page_toast.h"
#include "bridge/recent_notifications.h"
#include "platform/taskbar.h"
#include "services/service_runtime.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/badge_refresh.h"
#include "shell/shared.h"
#include "shell/tray_values.h"
#include "state/service.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <mutex>

namespace ombrix {

namespace {

constexpr std::string_view FROM_SEPARATOR = " \u00b7 ";
constexpr std::string_view DEFAULT_BODY = "New notification";
// A held notification older than the page's newest by at most this many numbers is a late one.
constexpr std::uint32_t LATE_NUMBERS = 1000;

// Has its own mutex, so it can be read while the state lock is held. Until the first answer `at`
// is empty, which makes the first refresh ask the system.
struct BusyCache {
    std::mutex mutex;
    std::optional<platform::Clock::Instant> at;
    bool busy = false;
};

BusyCache& busy_cache()
{
    static BusyCache cache;
    return cache;
}

struct LocalMoment {
    unsigned minute = 0;
    unsigned weekday = 0; // Monday 0 … Sunday 6
};

std::optional<LocalMoment> local_moment(std::uint64_t wall_ms)
{
    const auto seconds = static_cast<std::time_t>(wall_ms / 1000);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        return std::nullopt;
    // tm_wday counts from Sunday 0, so Thursday's 4 becomes (4 + 6) % 7 = 3. 23:30 gives minute
    // 1410.
    return LocalMoment{static_cast<unsigned>(local.tm_hour * 60 + local.tm_min),
                       static_cast<unsigned>((local.tm_wday + 6) % 7)};
}

bool any_sharing(const Shared& shared)
{
    return std::ranges::any_of(shared.runtimes, [](const auto& entry) { return entry.second.sharing; });
}

// The page numbers the page script hands out wrap at PAGE_NUMBER_LIMIT.
bool older_than_held(std::uint32_t held, std::uint32_t incoming)
{
    // How far incoming lies behind held, across the wrap: held 10 and incoming 9 give 1, held 2
    // and incoming 999,999 give 3, and both are late. Equal numbers give 0, and incoming 11
    // against held 10 gives 999,999, so neither counts as older.
    const std::uint32_t gap = (held + PAGE_NUMBER_LIMIT - incoming % PAGE_NUMBER_LIMIT) % PAGE_NUMBER_LIMIT;
    return gap >= 1 && gap <= LATE_NUMBERS;
}

void show_held_notification(App& app, const std::string& service_id)
{
    std::optional<HeldNotification> held;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (auto it = shared.runtimes.find(service_id); it != shared.runtimes.end()) {
            held = std::move(it->second.held_notification);
            // Moving out of an optional leaves it engaged, so without the reset the record would
            // still seem to hold a notification.
            it->second.held_notification.reset();
        }
    }
    // Nothing is left when a later notification was shown directly in the meantime and cleared the
    // held one.
    if (!held)
        return;
    show_page_notification(app, NotificationRequest{
                                    .service_id = service_id,
                                    .host = std::move(held->host),
                                    .title = std::move(held->title),
                                    .body = std::move(held->body),
                                    .from_page = held->from_page,
                                    .page_number = held->page_number,
                                    .data = std::move(held->data),
                                    .silent = held->silent,
                                    .tag = std::move(held->tag),
                                });
}

void hold_until_window_ends(App& app, const std::string& service_id, platform::Clock::Duration rest)
{
    // The id and the duration are copied into the thread, but app is held by reference and must
    // outlive it.
    auto started = start_background_thread("held notification", [&app, service_id, rest] {
        app.clock().sleep_for(rest);
        show_held_notification(app, service_id);
    });
    if (!started)
        log_line(fmt::format("held notification: {}", started.error()));
}

// What the later steps need from the shared state, copied so that they can run without the lock. A
// silenced notification leaves show_text and silent_toast at their defaults, as no toast is made
// from it.
struct Decision {
    bool silenced = false;
    bool show_text = false;
    bool silent_toast = true;
    bool on_screen = false;
    bool flash = false;
    std::string name;
};

enum class Outcome { go_on, stop };

// Under the state lock: the switches, the quiet rules and the pace.
Outcome decide(App& app, Shared& shared, const NotificationRequest& request, std::uint64_t wall_ms,
               platform::Clock::Instant now, Decision& d)
{
    const Service* service = find_service(shared.state.services, request.service_id);
    const Settings& settings = shared.state.settings;
    if (!service || !service->notifications || !settings.notifications)
        return Outcome::stop;
    d.name = service->name;
    d.flash = settings.flash_taskbar;
    d.on_screen = shared.state.active_service && *shared.state.active_service == request.service_id;
    auto quiet_hours_now = [&] {
        if (!settings.quiet_hours)
            return false;
        auto moment = local_moment(wall_ms);
        return moment && settings.quiet_hours->covers(moment->minute, moment->weekday);
    };
    // The pause ends at dnd_until itself, as the comparison is strict. The busy state comes from
    // the cache because the system must not be asked under the lock.
    const bool quiet = settings.dnd || (settings.dnd_until && wall_ms < *settings.dnd_until) || quiet_hours_now() ||
                       desktop_busy_cached();
    if (quiet) {
        ServiceRuntime& runtime = shared.runtime(request.service_id);
        // Limits how fast untagged notifications fill the record while it is quiet. A dropped one
        // does not move silenced_time, so a steady stream still gets one through each second.
        if (!request.tag && runtime.silenced_time && now - *runtime.silenced_time < SILENCED_PACE)
            return Outcome::stop;
        runtime.silenced_time = now;
        d.silenced = true;
        return Outcome::go_on;
    }
    // Sharing in one service hides the text of all services' notifications, not just its own.
    d.show_text = !shared.locked && !service->is_private && settings.notification_previews && !service->hide_text &&
                  !any_sharing(shared);
    bool sound_off = settings.mute_all || service->muted || request.silent;
    if (auto it = shared.runtimes.find(request.service_id); it != shared.runtimes.end()) {
        const ServiceRuntime& r = it->second;
        sound_off = sound_off || r.audio || (r.audio_changed_time && now - *r.audio_changed_time < AUDIO_GRACE);
    }
    d.silent_toast = !settings.notification_sound || sound_off;

    ServiceRuntime& runtime = shared.runtime(request.service_id);
    // The first notification, or one at least a second after the last, goes out at once and starts
    // a new second. It also clears a held one, which is older, and the sleeping thread then finds
    // nothing to show.
    if (!runtime.toast_time || now - *runtime.toast_time >= NOTIFY_PACE) {
        runtime.toast_time = now;
        runtime.held_notification.reset();
        return Outcome::go_on;
    }
    auto& held = runtime.held_notification;
    if (held && held->page_number && request.page_number && older_than_held(*held->page_number, *request.page_number))
        return Outcome::stop;
    // A notification from another host must not push out one from the service's own site that is
    // already waiting.
    if (request.host && held && !held->host)
        return Outcome::stop;
    // Read before the assignment below fills `held`. Only the first one held in a second starts a
    // thread; later ones just replace the content it will pick up.
    const bool waiting = held.has_value();
    held = HeldNotification{request.title,       request.body,      request.host,   request.data,
                            request.page_number, request.from_page, request.silent, request.tag};
    if (!waiting) {
        // Shown at 0 s and held at 0.3 s, the thread sleeps for 0.7 s.
        auto rest = NOTIFY_PACE - (now - *runtime.toast_time);
        hold_until_window_ends(app, request.service_id, std::max<platform::Clock::Duration>(rest, {}));
    }
    return Outcome::stop;
}

std::string toast_title(const NotificationRequest& request, const Decision& d, const std::string& from)
{
    if (!d.show_text)
        return from;
    std::string title = clean_text(request.title, TOAST_TITLE_CHARS);
    if (title.empty())
        return from;
    // The service's name and the host go before the page's own title, as in "Mail ·
    // ads.example.net · Hello", so a foreign frame cannot pass its title off as the service's.
    if (request.host)
        return from + std::string(FROM_SEPARATOR) + title;
    return title;
}

} // namespace

void refresh_desktop_busy(App& app)
{
    auto& cache = busy_cache();
    const auto now = app.clock().monotonic();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.at && now - *cache.at < BUSY_REUSE)
            return;
    }
    // Asked outside every lock: the system may take its time to answer.
    bool busy = app.system().toasts().desktop_busy();
    std::lock_guard lock(cache.mutex);
    // Stores the time of asking, not of the answer, so a slow reply does not stretch its reuse.
    cache.at = now;
    cache.busy = busy;
}

bool desktop_busy_cached()
{
    auto& cache = busy_cache();
    std::lock_guard lock(cache.mutex);
    return cache.busy;
}

void show_page_notification(App& app, const NotificationRequest& request)
{
    refresh_desktop_busy(app);
    auto& shared = app.shared();
    const std::uint64_t wall_ms = now_ms(app.clock());
    const auto now = app.clock().monotonic();
    Decision d;
    {
        auto guard = shared.lock();
        if (decide(app, shared, request, wall_ms, now, d) == Outcome::stop)
            return;
    }
    std::string from = d.name;
    if (d.show_text && request.host)
        from += std::string(FROM_SEPARATOR) + short_host(*request.host, HOST_CHARS);

    auto main = app.system().window(MAIN_WINDOW_LABEL);
    bool fg = false;
    bool visible = false;
    if (main) {
        fg = app_is_foreground(app);
        // Waits for the main thread, so the state lock must be free here: the main thread may need
        // it before it can answer. A failed question counts as not visible.
        auto answer = on_main(app, [main] { return main->is_visible().value_or(false); });
        visible = answer.value_or(false);
        if (fg)
            (void)app.loop().post([&app, main] { stop_taskbar_flash(app, *main); });
    }
    // decide has already started the service's second, so even a notification kept back here
    // delays the next one. It also leaves no entry among the recent ones; only a code found in its
    // text is kept.
    if (fg && d.on_screen && request.from_page && visible) {
        auto guard = shared.lock();
        (void)note_one_time_code(shared, request.service_id, request.title, request.body, now);
        return;
    }

    // Before the return for silenced ones, so that those can still be found later.
    record_recent_notification(app, request, d.silenced);
    if (d.silenced)
        return;

    PageToast toast{
        .service_id = request.service_id,
        .raw_title = request.title,
        .raw_body = request.body,
        .title = toast_title(request, d, from),
        .body = d.show_text ? clean_text(request.body, TOAST_BODY_CHARS) : std::string(DEFAULT_BODY),
        .tag = request.tag,
        .page_number = request.page_number,
        .data = request.data,
        .show_text = d.show_text,
        .silent = d.silent_toast,
    };
    post_page_toast(app, toast);

    // Asks again about the foreground, since the window may have come to the front while the toast
    // was being posted.
    if (d.flash && !fg && main && visible && !app_is_foreground(app)) {
        // The exchange lets only the first caller post a request for as long as the flag stays
        // set.
        if (!tray_values(app).taskbar_flash_requested.exchange(true)) {
            (void)app.loop().post([&app] {
                if (auto* taskbar = app.system().taskbar())
                    (void)taskbar->request_attention(MAIN_WINDOW_LABEL, platform::AttentionKind::informational);
            });
        }
    }
}

} // namespace ombrix
