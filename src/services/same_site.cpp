#include "services/same_site.h"

#include "base/page_address.h"
#include "base/site.h"
#include "base/url.h"
#include "services/view_scripts.h"

namespace ombrix {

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
    bool sites = (is_local_or_ip_host(a) || is_local_or_ip_host(b)) ? a == b : site_of_host(a) == site_of_host(b);
    bool schemes = page->scheme == "https" || (page->scheme == "http" && service->scheme == "http");
    return sites && schemes && service->port == page->port;
}

} // namespace ombrix
