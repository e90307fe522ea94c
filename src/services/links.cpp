/*
 * Decides where a link goes when a page asks for a new window, starts a navigation to another
 * app's address, or has a link opened from its menu. Requests started by a page pass
 * trusted_request first and then, for a hand-off, popup_refusal; the menu path skips both. A link
 * owned by a service goes through open_link_in_service, and whatever that declines falls back to
 * the system opener. Shared state is read and written under its lock, which is released before any
 * view, thread or opener is called.
 */
#include "services/links.h"

#include "base/log.h"
#include "base/page_address.h"
#include "base/site.h"
#include "bridge/notification_clicks.h"
#include "platform/opener.h"
#include "services/app_navigation.h"
#include "services/link_rules.h"
#include "services/popup_gate.h"
#include "services/popups.h"
#include "services/runtime_records.h"
#include "services/service_views_record.h"
#include "services/sleep.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <optional>

namespace ombrix {

namespace {

// The match is exact, so an entry must be spelled the way parse_url gives a scheme, without the
// colon.
constexpr std::string_view OUTSIDE_APP_SCHEMES[] = {"mailto", "tel", "sms", "zoommtg", "zoomus", "msteams", "slack", "tg"};

bool is_outside_app_scheme(std::string_view scheme)
{
    return std::ranges::find(OUTSIDE_APP_SCHEMES, scheme) != std::end(OUTSIDE_APP_SCHEMES);
}

struct NoticeLimiter {
    std::mutex mutex;
    std::optional<platform::Clock::Instant> last;
};

// One limiter serves the whole process, so a notice caused by one service also holds back the next
// one caused by another.
NoticeLimiter& notice_limiter()
{
    static NoticeLimiter limiter;
    return limiter;
}

// The service's own open hosts: only its view's requests, https, exact host.
bool on_own_open_host(const ViewContext& context, const Url& url)
{
    if (context.popup || url.scheme != "https" || !url.has_host())
        return false;
    auto& shared = context.app->shared();
    // find_service answers a pointer into the shared list, so the hosts have to be compared while
    // the guard is still held. A service that is gone counts as no match.
    auto guard = shared.lock();
    const Service* service = find_service(shared.state.services, context.service_id);
    return service && std::ranges::find(service->open_hosts, url.host_text()) != service->open_hosts.end();
}

// The scheme is not compared, and a view without a known address or host matches nothing.
bool same_registrable_domain(const ViewContext& context, const Url& url)
{
    if (!url.has_host() || !context.address || !context.address->has_host())
        return false;
    return site_of_host(url.host_text()) == site_of_host(context.address->host_text());
}

// A refusal by the gate ends the request with no fallback. Past the gate, an owner that declines
// the link, for example because of a draft, still leaves it to the system opener.
void outside_handoff(const ViewContext& context, const Url& url, const std::optional<std::string>& owner)
{
    if (popup_refusal(context))
        return;
    if (owner && open_link_in_service(context, *owner, url, context.popup))
        return;
    open_outside_or_notice(*context.app, url.href());
}

} // namespace

bool fresh_user_gesture(App& app, const std::string& service_id, std::string_view window_label)
{
    auto window = app.system().window(window_label);
    if (!window)
        return false;
    // A focus state that can't be read counts as not focused.
    auto focused = window->is_focused();
    if (!focused || !*focused)
        return false;
    auto input = app.system().last_input_in(window_label);
    if (!input)
        return false;
    auto now = app.clock().monotonic();
    // Input 5499 ms old still counts; at 5500 ms it no longer does.
    if (now - *input >= FRESH_INPUT_AGE)
        return false;
    // Input from before the view reached the stage was meant for what stood there then.
    auto& shown = service_views_record(app).shown_at;
    auto it = shown.find(service_id);
    // Both sides are whole milliseconds of the monotonic clock and the comparison is strict: with
    // the view shown at 1000, input at 1000.4 becomes 1000 and is refused. A service with no entry
    // in shown_at passes.
    auto input_ms = std::chrono::duration_cast<std::chrono::milliseconds>(input->time_since_epoch()).count();
    return it == shown.end() || input_ms > it->second;
}

namespace {

// What lets a page start something outside its view: the engine's gesture backed by a fresh input of the
// person in the view's window. A page's own notification click handler acts without any input in the view;
// the click on our toast stands in for that input, once and briefly.
bool trusted_request(const ViewContext& context, bool user_gesture)
{
    App& app = *context.app;
    std::string window_label = context.popup ? context.view_label : std::string("main");
    // The label guessed from the context only serves when the view can't be found; otherwise the
    // window that really holds the view is asked for its input.
    if (auto view = app.system().webview(context.view_label))
        window_label = view->window_label();
    const bool trusted = user_gesture && fresh_user_gesture(app, context.service_id, window_label);
    // The click mark is taken only when the gesture fails, so a request that the gesture already
    // carries doesn't use it up.
    return trusted || take_click_mark(context.service_id, app.clock().monotonic());
}

} // namespace

std::shared_ptr<platform::WebView> on_new_window(const ViewContext& context, const platform::NewWindowRequest& request)
{
    App& app = *context.app;
    auto url = parse_url(request.url);
    if (!url)
        return nullptr;
    if (!trusted_request(context, request.user_gesture))
        return nullptr;

    bool web = url->scheme == "http" || url->scheme == "https";
    // on_own_open_host takes the shared lock itself, so this is worked out before the guard below.
    bool popup_worthy = on_own_open_host(context, *url) || is_sign_in_address(*url);
    if (web) {
        std::optional<std::string> owner;
        {
            auto& shared = app.shared();
            auto guard = shared.lock();
            owner = find_service_for_url(shared.state, *url, context.service_id);
        }
        // Ownership is settled before the popup rules, so a link that belongs to a service goes
        // there even when its host would have earned a popup.
        if (owner) {
            outside_handoff(context, *url, owner);
            return nullptr;
        }
    }
    // An about: address has no host to compare, so it is let through by scheme; pages commonly
    // open a blank window first and fill it afterwards.
    if (url->scheme == "about" || popup_worthy || same_registrable_domain(context, *url))
        return open_popup_window(context, request);
    if (web && !is_app_host(*url)) {
        outside_handoff(context, *url, std::nullopt);
        return nullptr;
    }
    // What is left here is one of the app's own web hosts or a scheme that isn't http, https or
    // about. Only the listed schemes are handed on; the rest open nothing.
    if (is_outside_app_scheme(url->scheme))
        outside_handoff(context, *url, std::nullopt);
    return nullptr;
}

void on_navigation_starting(const ViewContext& context, std::string_view text, bool user_initiated)
{
    if (classify_window_url(text) != UrlKind::outside_app)
        return;
    auto url = parse_url(text);
    if (!url)
        return;
    // Engines launch another program only on the user's gesture; a page that navigates to a mail or chat
    // address by itself gets nothing, however seldom it tries.
    if (!trusted_request(context, user_initiated))
        return;
    if (popup_refusal(context))
        return;
    open_outside_or_notice(*context.app, url->href());
}

bool open_link_in_service(const ViewContext& context, const std::string& id, const Url& link, bool from_popup)
{
    App& app = *context.app;
    auto& shared = app.shared();
    std::string address = link.href();
    bool building = false;
    bool on_screen = false;
    {
        auto guard = shared.lock();
        if (!find_service(shared.state.services, id))
            return false;
        building = shared.building.contains(id);
        on_screen = shared.state.active_service == id && !shared.overlay_covered && !shared.put_away_time;
        auto* record = runtime_entry(shared.runtimes, id);
        // The draft only matters in a loaded view that is off screen and not being built. On
        // screen, the link may replace the page. The check comes before any write, so a refusal
        // leaves the record as it was.
        if (!on_screen && !building && record && record->loaded() &&
            has_recent_draft_at(*record, app.clock().monotonic()))
            return false;
        auto& entry = record ? *record : runtime_entry_or_insert(shared.runtimes, id, app.clock().monotonic());
        entry.url = address;
        // The view is not navigated while it is being built, so the address waits in
        // pending_address. In the other case an older waiting address is dropped, so it can't
        // outlive this link.
        if (building)
            entry.pending_address = address;
        else
            entry.pending_address.reset();
    }
    if (auto view = service_webview(app, id); view && !building) {
        if (!on_screen) {
            // The thread gets its own copies of the id and address but only a reference to app,
            // which has to outlive it.
            auto started = start_background_thread("", [&app, id, address, from_popup] {
                navigate_to_service(app, id, address, from_popup);
            });
            if (!started)
                log_line(fmt::format("link: could not start the move to {}: {}", id, started.error()));
            return true;
        }
        (void)view->navigate(address);
    }
    // Reached when the service is on screen, has no view yet or is still being built. The doubled
    // braces are fmt escapes: id "a" gives {"kind":"service","id":"a"}.
    app.emit_to_chrome(ChromeEvent::navigate, fmt::format(R"({{"kind":"service","id":"{}"}})", id));
    if (from_popup)
        raise_main_window(app);
    return true;
}

std::expected<void, std::string> open_in_other_app(App& app, std::string_view text)
{
    auto escaped = escape_for_opener(text);
    // The error text is shown to the user as it stands by open_outside_or_notice, so it has to
    // read as a sentence.
    if (!escaped)
        return std::unexpected(escaped.error());
    auto* opener = app.system().opener();
    if (!opener)
        return std::unexpected(std::string("Addresses can\u2019t be opened in other apps here."));
    return opener->open_address(*escaped);
}

void open_outside_or_notice(App& app, std::string_view text)
{
    auto opened = open_in_other_app(app, text);
    if (opened)
        return;
    log_line(fmt::format("link: {}", opened.error()));
    auto now = app.clock().monotonic();
    {
        auto& limiter = notice_limiter();
        std::lock_guard lock(limiter.mutex);
        // A held-back failure doesn't move the mark: after a notice at 0 s, a failure at 9 s is
        // only logged and one at 10 s is shown again.
        if (limiter.last && now - *limiter.last < OUTSIDE_NOTICE_PAUSE)
            return;
        limiter.last = now;
    }
    app.post_notice(opened.error());
}

void ctx_open_link(const ViewContext& context, std::string_view link)
{
    auto url = parse_url(link);
    if (!url || (url->scheme != "http" && url->scheme != "https") || is_app_host(*url))
        return;
    App& app = *context.app;
    std::optional<std::string> owner;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        owner = find_service_for_url(shared.state, *url, context.service_id);
    }
    if (owner && open_link_in_service(context, *owner, *url, context.popup))
        return;
    open_outside_or_notice(app, url->href());
}

} // namespace ombrix
