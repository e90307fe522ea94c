#include "base/url_origin.h"

namespace ombrix {

std::optional<UrlOrigin> tuple_origin(const Url& url)
{
    const auto& s = url.scheme;
    if (s == "blob") {
        auto inner = parse_url(url.path());
        if (inner && (inner->scheme == "http" || inner->scheme == "https"))
            return tuple_origin(*inner);
        return std::nullopt;
    }
    if ((s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") && url.has_host())
        return UrlOrigin{s, url.host_text(), url.port_or_default()};
    return std::nullopt;
}

bool same_origin(std::string_view text, const Url& url)
{
    if (url.scheme != "http" && url.scheme != "https")
        return false;
    auto other = parse_url(text);
    if (!other)
        return false;
    auto a = tuple_origin(*other);
    return a && a == tuple_origin(url);
}

bool matches_link_hosts(std::span<const std::string> link_hosts, const Url& url)
{
    if (url.scheme != "https" || url.port || !url.has_host())
        return false;
    const std::string_view host = url.host_text();
    for (const std::string& pattern : link_hosts) {
        if (pattern.starts_with("*.")) {
            const std::string_view dotted = std::string_view(pattern).substr(1);
            if (host.size() > dotted.size() && host.ends_with(dotted))
                return true;
        } else if (host == pattern) {
            return true;
        }
    }
    return false;
}

} // namespace ombrix
