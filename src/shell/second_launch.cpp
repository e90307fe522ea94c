/*
 * Turns the command line of a later launch into actions of the running program. on_second_instance
 * waits until the app can take the launch, then handle_second_launch goes through the flags in a
 * fixed order: quit, settings, add, and last the service and open requests. The last two are
 * worked out from the app state under its lock and sent to the chrome as JSON navigate payloads
 * after the lock is released. While the app is locked, a service request is dropped and an open
 * request is stored in a slot.
 */
#include "shell/second_launch.h"

#include "base/json.h"
#include "base/log.h"
#include "base/url_origin.h"
#include "base/utf8.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/exit_app.h"
#include "shell/start_flags.h"
#include "shell/tray_events.h"
#include "state/catalogue.h"

#include <unicode/unistr.h>

#include <algorithm>

namespace ombrix {

namespace {

// Lower-cases through ICU, not byte by byte, so letters beyond ASCII match as well: "ÄRGER" and
// "Ärger" both give "ärger".
std::string lower(std::string_view text)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower()
        .toUTF8String(out);
    return out;
}

} // namespace

std::optional<std::string> flag_value(std::span<const std::string> args, std::string_view flag)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.starts_with(flag))
            continue;
        // The next argument is the value whatever it looks like, so "--service --open" gives
        // "--open". A bare flag in last place ends the search with none.
        if (a.size() == flag.size())
            return i + 1 < args.size() ? std::optional<std::string>(args[i + 1]) : std::nullopt;
        // An empty value after "=" is still a value. Anything else after the flag, as in
        // "--services", falls through to the next argument.
        if (a[flag.size()] == '=')
            return a.substr(flag.size() + 1);
    }
    return std::nullopt;
}

std::optional<Url> parse_http_url(std::string_view text)
{
    // Measured before trimming, so white space around the address counts towards the limit: 2,047
    // bytes pass, 2,048 don't.
    if (text.size() >= MAX_OPEN_ADDRESS_BYTES)
        return std::nullopt;
    auto url = parse_url(utf8::trim(text));
    if (!url || (url->scheme != "http" && url->scheme != "https") || !url->has_host() || url->has_credentials())
        return std::nullopt;
    return url;
}

std::optional<std::string> match_service_arg(const std::vector<Service>& services, std::span<const std::string> args)
{
    auto value = flag_value(args, FLAG_SERVICE);
    if (!value)
        return std::nullopt;
    // The ids of all services are tried, with exact case, before any name. In a single pass, a
    // service named "Mail" could win over a later one whose id is "mail".
    for (const auto& s : services)
        if (s.enabled && s.id == *value)
            return s.id;
    std::string wanted = lower(*value);
    for (const auto& s : services)
        if (s.enabled && lower(s.name) == wanted)
            return s.id;
    return std::nullopt;
}

std::optional<OpenRequest> open_request_from_args(const AppState& state, std::span<const std::string> args)
{
    // With only the program's path, or nothing at all, there is no flag to look for.
    if (args.size() < 2)
        return std::nullopt;
    auto value = flag_value(args, FLAG_OPEN);
    if (!value)
        return std::nullopt;
    auto url = parse_http_url(*value);
    if (!url) {
        log_line("--open: ignored, not an http(s) address");
        return std::nullopt;
    }
    // Disabled services count here as well. If only a disabled one shares the address's origin,
    // the link hosts are not tried and no service is chosen.
    bool by_origin = std::ranges::any_of(state.services, [&](const Service& s) { return same_origin(s.url, *url); });
    auto fits = [&](const Service& s) {
        if (!s.enabled)
            return false;
        if (by_origin)
            return same_origin(s.url, *url);
        // Reached only when no service has the address's origin; the recipe's link hosts then
        // decide, and a recipe without such hosts doesn't fit.
        const auto* hosts = catalogue_link_hosts(s.recipe_id);
        return hosts && matches_link_hosts(*hosts, *url);
    };
    std::optional<std::string> chosen;
    // The active service wins if it fits, so a link doesn't switch services without need.
    // Otherwise the first fitting one in list order is taken.
    if (state.active_service)
        for (const auto& s : state.services)
            if (s.id == *state.active_service && fits(s)) {
                chosen = s.id;
                break;
            }
    if (!chosen)
        for (const auto& s : state.services)
            if (fits(s)) {
                chosen = s.id;
                break;
            }
    // An address that fits no service still makes a request, with an empty service that becomes a
    // JSON null in the payload.
    return OpenRequest{chosen, url->href()};
}

std::optional<std::optional<std::string>> workspace_for_service(const std::vector<Workspace>& workspaces,
                                                                const std::vector<std::string>& service_workspaces,
                                                                const std::optional<std::string>& active)
{
    auto holds = [&](const std::string& id) { return std::ranges::find(service_workspaces, id) != service_workspaces.end(); };
    // No active workspace, or one that already holds the service, means no change.
    if (!active || holds(*active))
        return std::nullopt;
    // The order of `workspaces` decides, not that of the service's own list: with workspaces a, b,
    // c and a service in {c, b}, the answer is b.
    for (const auto& w : workspaces)
        if (holds(w.id))
            return std::optional<std::string>(w.id);
    // A set outer value with an empty inner one: the caller must clear the active workspace. The
    // bare nullopt above means "leave it".
    return std::optional<std::string>();
}

void activate_service(AppState& state, const std::string& service_id)
{
    auto it = std::ranges::find_if(state.services, [&](const Service& s) { return s.id == service_id; });
    // An unknown id changes neither the workspace nor the active service.
    if (it == state.services.end())
        return;
    // The outer optional says whether to assign at all; the inner one is assigned as it is and may
    // clear the workspace.
    if (auto workspace = workspace_for_service(state.workspaces, it->workspace_ids, state.active_workspace))
        state.active_workspace = *workspace;
    state.active_service = service_id;
}

std::string navigate_service_payload(std::string_view id)
{
    json::Value v = json::Value::object();
    v["kind"] = "service";
    v["id"] = std::string(id);
    return json::to_text(v);
}

std::string navigate_open_payload(const OpenRequest& request)
{
    json::Value v = json::Value::object();
    v["kind"] = "open";
    v["id"] = request.service ? json::Value(*request.service) : json::Value(nullptr);
    v["url"] = request.url;
    return json::to_text(v);
}

void handle_second_launch(App& app, const std::vector<std::string>& args)
{
    if (args_contain(args, FLAG_QUIT)) {
        log_line("quit: from a second launch (--quit)");
        exit_app(app, 0);
        return;
    }
    if (args_contain(args, FLAG_SETTINGS)) {
        handle_tray_event(app, "settings");
        return;
    }
    // Quit and settings have returned by now, so the launches left here bring the window up, even
    // one without any known flag.
    raise_main_window(app);
    if (args_contain(args, FLAG_ADD)) {
        app.emit_to_chrome(ChromeEvent::navigate, R"({"kind":"add"})");
        return;
    }
    auto& shared = app.shared();
    std::optional<std::string> service;
    bool locked = false;
    {
        // The lock state and the service list are read under one guard, so they belong to the same
        // moment.
        auto guard = shared.lock();
        locked = shared.locked;
        service = match_service_arg(shared.state.services, args);
    }
    // While locked the services stay hidden: a service request would show one over the lock screen.
    if (service && !locked)
        app.emit_to_chrome(ChromeEvent::navigate, navigate_service_payload(*service));

    std::optional<OpenRequest> request;
    {
        auto guard = shared.lock();
        // A launch with both flags sends the service payload first and this one second. The lock
        // state is read afresh, as the guard was released in between.
        request = open_request_from_args(shared.state, args);
        if (request && shared.locked) {
            app.open_request_slot.put(std::move(*request));
            return;
        }
    }
    if (request)
        app.emit_to_chrome(ChromeEvent::navigate, navigate_open_payload(*request));
}

void on_second_instance(App& app, platform::SecondLaunch launch)
{
    // A launch can arrive while the first instance is still starting, before its shared state or
    // main window exists.
    if (app.has_shared() && app.system().window(MAIN_WINDOW_LABEL)) {
        handle_second_launch(app, launch.args);
        return;
    }
    // Waits on a thread of its own, so this call returns at once. 100 checks with 100 ms before
    // each give the start about ten seconds; after that the launch is dropped. The arguments are
    // moved in because `launch` ends with this call.
    start_needed_thread("", [&app, args = std::move(launch.args)] {
        for (int check = 0; check < SECOND_LAUNCH_CHECKS; ++check) {
            app.clock().sleep_for(SECOND_LAUNCH_CHECK_GAP);
            if (app.has_shared() && app.system().window(MAIN_WINDOW_LABEL)) {
                handle_second_launch(app, args);
                return;
            }
        }
    });
}

} // namespace ombrix
