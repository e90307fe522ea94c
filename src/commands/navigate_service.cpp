/*
 * Moves a service's web view back, forward, home or to an address. The handler first asks whether
 * a view is loaded, then branches on the action, marking the view before it requests the
 * navigation. The checks read shared state under its lock and hand back copies or a plain yes or
 * no, so the lock they take is released before the view is asked to load.
 */
#include "commands/navigate_service.h"

#include "base/url_origin.h"
#include "commands/answers.h"
#include "commands/command_layer.h"
#include "shell/app.h"
#include "shell/second_launch.h"
#include "state/catalogue.h"

namespace ombrix::commands {

namespace {

Answer posted(std::expected<void, std::string> request)
{
    if (!request)
        return std::unexpected(std::move(request.error()));
    return answer_null();
}

} // namespace

bool service_on_screen(Shared& shared, std::string_view service_id)
{
    auto guard = shared.lock();
    if (shared.locked || shared.state.active_service != service_id)
        return false;
    // The active id can name a service that is not in the list, hence the null test.
    const Service* service = find_service(shared.state.services, service_id);
    return service && service->enabled;
}

bool url_on_service_site(Shared& shared, std::string_view service_id, const Url& address)
{
    // The found pointer refers into the shared list and is good only under the lock, so both
    // strings are copied out for the comparisons below.
    std::string home;
    std::string recipe_id;
    {
        auto guard = shared.lock();
        const Service* service = find_service(shared.state.services, service_id);
        if (!service)
            return false;
        home = service->url;
        recipe_id = service->recipe_id;
    }
    if (same_origin(home, address))
        return true;
    const auto* link_hosts = catalogue_link_hosts(recipe_id);
    return link_hosts && matches_link_hosts(*link_hosts, address);
}

std::optional<std::string> service_home_url(Shared& shared, std::string_view service_id)
{
    auto guard = shared.lock();
    const Service* service = find_service(shared.state.services, service_id);
    if (!service)
        return std::nullopt;
    return service->url;
}

Answer navigate_service(CommandContext& ctx)
{
    const auto& id = ctx.args.get<std::string>(0);
    const auto& action = ctx.args.get<std::string>(1);
    auto url = ctx.args.optional<std::string>(2);
    auto& views = *ctx.layer.areas().views;
    auto& shared = ctx.app.shared();

    // Tested before the action name, so without a view even a misspelt action answers null.
    if (!views.has_view(id)) {
        if (action == "open" || action == "url")
            return refuse(NAV_NOT_LOADED);
        return answer_null();
    }
    if (action == "back" || action == "forward") {
        views.mark_app_navigation(id);
        return posted(action == "back" ? views.go_back(id) : views.go_forward(id));
    }
    if (action == "home") {
        views.mark_app_navigation(id);
        auto home = service_home_url(shared, id);
        if (!home)
            return refuse(NAV_UNKNOWN_SERVICE);
        auto parsed = parse_url(*home);
        if (!parsed)
            return refuse(NAV_HOME_UNREADABLE);
        return posted(views.load(id, *parsed));
    }
    if (action == "open" || action == "url") {
        // A missing address and an unreadable one both end up empty and get the same refusal.
        auto parsed = url ? parse_http_url(*url) : std::nullopt;
        if (!parsed)
            return refuse(NAV_NOT_WEB_ADDRESS);
        // "open" may leave the site but needs the service on screen; "url" works off screen but
        // must stay on the site.
        bool allowed = action == "open" ? service_on_screen(shared, id) : url_on_service_site(shared, id, *parsed);
        if (!allowed)
            return refuse(action == "open" ? NAV_NOT_ON_SCREEN : NAV_OFF_SITE);
        views.mark_app_navigation(id);
        return posted(views.load(id, *parsed));
    }
    return refuse(NAV_UNKNOWN_ACTION);
}

} // namespace ombrix::commands
