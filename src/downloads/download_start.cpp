/*
 * Decides whether a download the engine is about to start may go ahead, and where it is written.
 * The hook goes through its steps in order and answers none at the first one that fails: a fresh
 * request to download again or signs of user activity, the service's limits, the folder, the name,
 * and last the record. The state lock is taken in short holds and dropped for window calls,
 * notices and the save dialog. The record is in the list before the engine gets the path, so that
 * later events can find it by that path.
 */
#include "downloads/download_start.h"

#include "base/clean_text.h"
#include "base/json.h"
#include "downloads/download_list.h"
#include "downloads/download_names.h"
#include "downloads/download_progress.h"
#include "downloads/path_text.h"
#include "downloads/save_choice.h"
#include "downloads/web_url.h"
#include "services/pill.h"
#include "shell/app.h"
#include "state/service.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t NOTICE_NAME_CHARS = 60;

// The cast cuts towards zero: 9.9 s counts as 9 and is below a limit of 10, while 10.0 s is not. A
// negative age would be below the limit too, so callers first check that `now` isn't before the
// instant.
bool whole_seconds_below(platform::Clock::Duration age, std::chrono::seconds limit)
{
    return std::chrono::duration_cast<std::chrono::seconds>(age) < limit;
}

// The span includes its start but not its end: with 30 s, an instant at 0 is open at 29.9 s and
// closed at 30. An unset instant, or one later than `now`, counts as closed.
bool open_for(const std::optional<platform::Clock::Instant>& at, platform::Clock::Instant now,
              std::chrono::seconds span)
{
    return at && now >= *at && now - *at < span;
}

// One of the service's popup windows has the focus: the user is at work in it.
bool has_open_popup(App& app, const std::string& service_id)
{
    // Labels are copied under the lock so that the windows can be asked for their focus without
    // it.
    std::vector<std::string> labels;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        std::string prefix = "popup-" + service_id + "-";
        for (const auto& label : shared.popup_windows) {
            if (!label.starts_with(prefix))
                continue;
            // The rest must be digits only, so that service "a" doesn't claim a popup of service
            // "a-1": "popup-a-1-2" leaves "1-2" and is skipped, while "popup-a-2" leaves "2".
            auto digits = std::string_view(label).substr(prefix.size());
            if (!digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
                labels.push_back(label);
        }
    }
    for (const auto& label : labels) {
        auto window = app.system().window(label);
        if (!window)
            continue;
        // A focus query that fails counts as not focused, and the next popup is tried.
        auto focused = window->is_focused();
        if (focused && *focused)
            return true;
    }
    return false;
}

// Passes for the active service when it is neither covered nor put away, for one that went to the
// background less than 10 whole seconds ago, and for a popup's request while a popup of the
// service has the focus. That popup need not be the one that asked.
bool passes_gate(const DownloadHookContext& context, platform::Clock::Instant now)
{
    App& app = *context.app;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const auto& active = shared.state.active_service;
        if (active && *active == context.service_id && !shared.overlay_covered && !shared.put_away_time)
            return true;
        auto it = shared.runtimes.find(context.service_id);
        // Without the `now >=` test, a background time ahead of `now` would give a negative age
        // and pass.
        if (it != shared.runtimes.end() && it->second.background_time &&
            now >= *it->second.background_time &&
            whole_seconds_below(now - *it->second.background_time, LEFT_STAGE_GRACE))
            return true;
    }
    // Outside the hold above, because has_open_popup takes the state lock itself.
    return context.from_popup && has_open_popup(app, context.service_id);
}

// The staging folder, made 0700 with its parents; none when it cannot be.
std::optional<fs::path> staging_folder(App& app)
{
    if (!app.cache_folder)
        return std::nullopt;
    fs::path folder = *app.cache_folder / "downloads";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        return std::nullopt;
    ::chmod(folder.c_str(), 0700);
    return folder;
}

} // namespace

bool matches_download_request(const RecentDownloadRequest& entry, std::string_view service, std::string_view url,
                              platform::Clock::Instant now)
{
    if (entry.service != service || now < entry.created ||
        !whole_seconds_below(now - entry.created, std::chrono::seconds(10)))
        return false;
    // The stored address is compared with the printed form of the parsed one, so it has to be
    // stored in that form. An address that doesn't parse matches nothing.
    auto parsed = parse_web_url(url);
    return parsed && parsed->href() == entry.url;
}

LimitDecision apply_download_limits(ServiceRuntime& limiter, std::uint32_t running, platform::Clock::Instant now)
{
    LimitDecision decision;
    // The running rule returns before the burst window is touched, so its refusals don't use up
    // the burst count.
    if (running >= MAX_RUNNING_DOWNLOADS) {
        // Each refusal moves the time forward, so a page that keeps asking causes one notice until
        // 30 s pass without such a refusal. Of refusals at 0, 20 and 40 s only the first gives a
        // notice; one at 70 s gives the next.
        if (!open_for(limiter.download_limit_time, now, DOWNLOAD_LIMIT_SPAN)) {
            decision.notice_key = "downloadsRunning";
            decision.n = MAX_RUNNING_DOWNLOADS;
        }
        limiter.download_limit_time = now;
        return decision;
    }
    // After a burst refusal, requests within 30 s are refused silently and restart the wait:
    // refused at 5 s and again at 34 s, the service gets its next download at 64 s at the
    // earliest.
    if (open_for(limiter.download_refusal_time, now, DOWNLOAD_LIMIT_SPAN)) {
        limiter.download_refusal_time = now;
        return decision;
    }
    // The window is fixed to its first download and doesn't slide. If it opened at 0 s, ten
    // downloads may pass before 30 s, and one at 30 s opens a new window.
    bool window_open = limiter.download_window && open_for(limiter.download_window->start, now, DOWNLOAD_LIMIT_SPAN);
    std::uint32_t count = window_open ? limiter.download_window->count : 0;
    if (count >= MAX_BURST_DOWNLOADS) {
        limiter.download_refusal_time = now;
        decision.notice_key = "downloadsBurst";
        decision.n = MAX_BURST_DOWNLOADS;
        return decision;
    }
    if (!window_open)
        limiter.download_window = DownloadWindow{now, 0};
    limiter.download_window->count = count + 1;
    decision.allowed = true;
    return decision;
}

std::string wanted_download_name(const fs::path& proposed, const std::function<bool(std::string_view)>& name_running)
{
    auto last = last_component_text(proposed);
    if (!last)
        return "download";
    std::string name = *last;
    auto dot = name.rfind('.');
    // Split at the last dot only: "report (1).pdf" gives "report (1)" and ".pdf", but "a
    // (1).tar.gz" gives the stem "a (1).tar", which doesn't end in ")", so the whole name is kept.
    std::string_view stem = std::string_view(name).substr(0, dot == std::string::npos ? name.size() : dot);
    std::string_view extension = dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot);
    if (!stem.ends_with(')'))
        return name;
    auto open = stem.rfind(" (");
    if (open == std::string_view::npos)
        return name;
    // The stem ends in ")" after the " (", so it has at least `open` + 3 characters and the
    // subtraction can't wrap. For "report (1)" the length is 10 - 6 - 3 = 1, the "1".
    auto digits = stem.substr(open + 2, stem.size() - open - 3);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return name;
    std::string plain = std::string(stem.substr(0, open)) + std::string(extension);
    std::error_code ec;
    // symlink_status doesn't follow links, so a link to a missing file still counts as an existing
    // name.
    bool exists = fs::symlink_status(proposed.parent_path() / plain, ec).type() != fs::file_type::not_found && !ec;
    if (exists || name_running(plain))
        return plain;
    return name;
}

// A burst refusal for a service called Mail sends
// {"key":"downloadsBurst","vars":{"name":"Mail","n":10}}.
void emit_notice_key(App& app, std::string_view key, std::string_view name, std::uint32_t n)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.field("key", key);
    w.key("vars");
    w.begin_object();
    w.field("name", name);
    w.field("n", n);
    w.end_object();
    w.end_object();
    app.emit_to_chrome(ChromeEvent::notice_key, std::move(out));
}

// A refusal after step 3 has already used one of the service's burst count, even though no record
// was made.
std::optional<fs::path> on_download_starting(const DownloadHookContext& context, const platform::DownloadRequest& request)
{
    App& app = *context.app;
    auto& shared = app.shared();
    const auto now = app.clock().monotonic();

    // 1: a page asked to download again by retry_download.
    std::optional<RecentDownloadRequest> matched;
    {
        auto guard = shared.lock();
        std::erase_if(shared.download_requests, [&](const RecentDownloadRequest& r) {
            return now >= r.created && !whole_seconds_below(now - r.created, std::chrono::seconds(10));
        });
        for (const auto& r : shared.download_requests) {
            if (matches_download_request(r, context.service_id, request.url, now)) {
                // A copy, because the entry can go while the lock is free. The request itself
                // leaves the list in step 7, so a refusal before that lets it match again until it
                // is 10 s old.
                matched = r;
                break;
            }
        }
    }

    // 2: nothing the user did in this service explains the download.
    if (!matched && !passes_gate(context, now))
        return std::nullopt;

    // 3: the limits, for every request.
    LimitDecision limits;
    {
        auto guard = shared.lock();
        auto running = static_cast<std::uint32_t>(std::ranges::count_if(shared.downloads, [&](const LiveDownload& d) {
            return d.service == context.service_id && d.state == DOWNLOAD_ACTIVE;
        }));
        limits = apply_download_limits(shared.runtime(context.service_id), running, now);
    }
    if (!limits.allowed) {
        if (limits.notice_key) {
            std::string name;
            {
                auto guard = shared.lock();
                if (const Service* service = find_service(shared.state.services, context.service_id))
                    name = clean_text(service->name, NOTICE_NAME_CHARS);
            }
            emit_notice_key(app, *limits.notice_key, name, limits.n);
        }
        return std::nullopt;
    }

    // 4: the folder.
    auto folder = downloads_dir(app);
    if (!folder) {
        app.post_notice(NO_DOWNLOADS_FOLDER_NOTICE);
        return std::nullopt;
    }

    // 5: the name the page meant.
    std::string wanted;
    {
        // Copied so that the name check can look at the disk without the lock, and taken from all
        // services rather than this one alone.
        std::vector<LiveDownload> running;
        {
            auto guard = shared.lock();
            for (const auto& d : shared.downloads)
                if (d.state == DOWNLOAD_ACTIVE)
                    running.push_back(d);
        }
        wanted = wanted_download_name(request.proposed_path,
                                      [&](std::string_view name) { return active_download_named(running, name); });
    }

    // 6: staging, when the user picks the place.
    bool ask = false;
    {
        auto guard = shared.lock();
        ask = shared.state.settings.ask_where_to_save;
    }
    // When the staging folder can't be made, the download goes straight to the downloads folder
    // and the user isn't asked.
    std::optional<fs::path> staging = ask ? staging_folder(app) : std::nullopt;

    // 7: the name, the id and the record in one hold, so that two downloads never get one path.
    std::string page;
    if (auto view = app.system().webview(context.view_label)) {
        if (auto shown = view->url())
            page = *shown;
    }
    fs::path path;
    std::uint32_t id = 0;
    std::optional<fs::path> place;
    {
        auto guard = shared.lock();
        auto taken = taken_download_paths(shared.downloads);
        auto chosen = unique_download_path(staging ? *staging : *folder, wanted, taken);
        // The engine writes to the staged path, while `place` is a free name in the real folder
        // for the save dialog. Both are needed, so the download is refused when either is missing.
        if (staging && chosen)
            place = unique_download_path(*folder, wanted, taken);
        if (!chosen || (staging && !place))
            return std::nullopt;
        auto next = take_download_id(shared);
        if (!next)
            return std::nullopt;
        path = *chosen;
        id = *next;
        std::string url;
        if (matched) {
            // The request is used up, and the ended record it came from makes way for the new one,
            // which gets a new id. A record that is still running stays.
            std::erase_if(shared.download_requests, [&](const RecentDownloadRequest& r) {
                return r.id == matched->id && r.service == matched->service && r.url == matched->url;
            });
            std::erase_if(shared.downloads, [&](const LiveDownload& d) {
                return d.id == matched->id && d.state != DOWNLOAD_ACTIVE;
            });
            url = matched->url;
        } else if (auto parsed = parse_web_url(request.url)) {
            url = parsed->href();
        }
        const Service* service = find_service(shared.state.services, context.service_id);
        // A service that is no longer in the list counts as private: neither the download's
        // address nor the page's goes into the record.
        bool is_private = !service || service->is_private;
        if (is_private)
            url.clear();
        LiveDownload d;
        d.id = id;
        d.service = context.service_id;
        d.name = last_component_text(path).value_or(std::string());
        d.path = path;
        d.url = std::move(url);
        d.page = is_private ? std::string() : page;
        d.destination = place;
        d.progress_at = now;
        d.awaiting_save = staging.has_value();
        shared.downloads.push_back(std::move(d));
        trim_live_downloads(shared.downloads);
        shared.request_save();
    }

    // 9: the save dialog, one at a time.
    if (staging) {
        std::optional<SaveAsk> open;
        {
            auto guard = shared.lock();
            shared.save_asks.push_back({id, *place});
            // The ask to open comes from next_save_ask, so the dialog takes the id and place of
            // that ask, not this download's own.
            open = next_save_ask(shared);
        }
        if (open)
            open_save_as_dialog(app, open->id, open->place);
    }

    emit_downloads(app);
    update_pill(app, context.service_id, true, false);
    return path;
}

void add_download_handlers(platform::WebViewOptions& options, const DownloadHookContext& context)
{
    // The context is captured by value because the hook outlives this call. App is held as a bare
    // pointer and must outlive the view.
    options.on_download_starting = [context](const platform::DownloadRequest& r) {
        return on_download_starting(context, r);
    };
    options.on_download_accepted = [app = context.app](std::shared_ptr<platform::DownloadOperation> op) {
        watch_download_operation(*app, std::move(op));
    };
    // Handing addresses to outside programs is the link rules' decision, never the engine's.
    options.on_external_scheme = [](std::string_view) { return true; };
}

} // namespace ombrix
