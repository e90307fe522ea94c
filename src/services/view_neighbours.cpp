/*
 * Hands out the page-script texts and key lists held by the bridge, judges whether a page is on a
 * service's site, and starts a view's held-back load when its last holder lets go. The fragment
 * texts are copied into strings once, on first use, so the returned references stay valid for
 * later callers.
 */
#include "services/view_neighbours.h"

#include "base/site.h"
#include "bridge/page_keys.h"
#include "bridge/page_script.h"
#include "services/view_scripts.h"
#include "shell/app.h"
#include "shell/neighbours.h"
#include "base/log.h"

#include <fmt/format.h>

#include <array>

namespace ombrix {

// --- page bridge

const std::string& page_script()
{
    return bridge::built_page_script();
}

const std::string& defer_script()
{
    static const std::string text(bridge::defer_fragment());
    return text;
}

const std::string& pick_selector_script()
{
    static const std::string text(bridge::pick_selector_fragment());
    return text;
}

const std::string& own_dark_script()
{
    static const std::string text(bridge::own_dark_fragment());
    return text;
}

PageKeyLists page_key_lists(const AppState& state)
{
    auto keys = bridge::page_key_lists(state);
    return {std::move(keys.keys_off), std::move(keys.key_map)};
}

// --- page behaviour

bool same_site(std::string_view service_url, std::string_view page_url)
{
    auto service = parse_url(service_url);
    auto page = parse_url_unblob(page_url);
    if (!service || !page || !service->has_host() || !page->has_host())
        return false;
    auto bare = [](std::string_view host) {
        while (host.ends_with('.'))
            host.remove_suffix(1);
        return host;
    };
    std::string_view a = bare(service->host_text());
    std::string_view b = bare(page->host_text());
    // One local, IP or tenant host on either side is enough to demand equal hosts; only two
    // ordinary names are compared by site, as with mail.example.com and chat.example.com.
    bool sites = (is_local_or_ip_host(a) || is_local_or_ip_host(b)) ? a == b : site_of_host(a) == site_of_host(b);
    bool schemes = page->scheme == "https" || (page->scheme == "http" && service->scheme == "http");
    return sites && schemes && service->port == page->port;
}

// --- extensions

DeferredNavigation::~DeferredNavigation()
{
    // The lambda takes over the view and address because, when posted, it can run after this
    // object is gone; by then the view may have closed, hence the alive test.
    auto go = [view = std::move(m_view), url = std::move(m_url)] {
        if (view && view->alive())
            (void)view->navigate(url);
    };
    if (m_loop.on_main_thread())
        go();
    else
        (void)m_loop.post(std::move(go));
}

std::filesystem::path extensions_dir(App& app)
{
    return shared_data_dir(app) / "extensions";
}

} // namespace ombrix
