/*
 * Judges messages from pages by what the caller passes in: an instant, a label, addresses or a
 * name. The two tables forget what is older than the flood window, and each has a mutex of its
 * own. The frame check tries exact origins first and falls back to comparing sites.
 */
#include "bridge/intake_rules.h"

#include "base/clean_text.h"
#include "base/site.h"
#include "base/url.h"
#include "base/url_origin.h"

#include <algorithm>

namespace ombrix::bridge {

namespace {

bool within_window(Instant then, Instant now)
{
    // An instant exactly 60 s old is already outside.
    return now - then < FLOOD_WINDOW;
}

std::string_view without_trailing_dots(std::string_view host)
{
    while (host.ends_with('.'))
        host.remove_suffix(1);
    return host;
}

bool is_local_or_ip(std::string_view host)
{
    host = without_trailing_dots(host);
    if (host == "localhost" || host.ends_with(".localhost") || host.starts_with('['))
        return true;
    if (host.find('.') == std::string_view::npos)
        return true; // a single-label name of the local network
    return std::ranges::all_of(host, [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool same_site_as_service(const Url& origin, std::string_view service_url)
{
    auto service = parse_url(service_url);
    if (!service || !service->has_host() || !origin.has_host())
        return false;
    std::string_view a = without_trailing_dots(origin.host_text());
    std::string_view b = without_trailing_dots(service->host_text());
    bool sites_equal = (is_local_or_ip(a) || is_local_or_ip(b)) ? a == b : site_of_host(a) == site_of_host(b);
    // An https origin fits an http service too; an http origin fits only an http one.
    bool schemes_fit = origin.scheme == "https" || (origin.scheme == "http" && service->scheme == "http");
    return sites_equal && schemes_fit && origin.port == service->port;
}

} // namespace

bool OncePerMinute::allow(std::string_view key, Instant now)
{
    std::lock_guard lock(m_mutex);
    // A refused key keeps its old instant, so repeats don't lengthen the pause.
    for (const auto& [k, then] : m_keys)
        if (k == key && within_window(then, now))
            return false;
    // Expired entries of other keys go as well, which keeps the table to the keys of one window.
    std::erase_if(m_keys, [&](const auto& entry) { return entry.first == key || !within_window(entry.second, now); });
    m_keys.emplace_back(std::string(key), now);
    return true;
}

bool FloodCounts::count(const std::string& label, Instant now)
{
    std::lock_guard lock(m_mutex);
    auto& queue = m_counts[label];
    while (!queue.empty() && !within_window(queue.front(), now))
        queue.pop_front();
    queue.push_back(now);
    // Messages at 0, 30 and 59 s make three; at 0, 30 and 60 s the first has just left the window
    // and two remain.
    if (queue.size() < FLOOD_COUNT)
        return false;
    // Destroys the deque that `queue` refers to, so `queue` must not be used after this.
    m_counts.erase(label);
    return true;
}

OncePerMinute& refusal_log_keys()
{
    static auto* table = new OncePerMinute;
    return *table;
}

FloodCounts& bridge_flood_counts()
{
    static auto* table = new FloodCounts;
    return *table;
}

std::optional<std::string> frame_label(std::string_view service_url, const std::optional<std::string>& recorded_url,
                                       const std::optional<std::string>& current_url,
                                       const std::optional<std::string>& origin)
{
    static const std::string EMBEDDED = "an embedded page";
    if (!origin)
        return EMBEDDED;
    auto parsed = parse_url(*origin);
    if (!parsed)
        return EMBEDDED;
    // An origin without a tuple skips the exact comparison and goes on to the site check.
    if (auto own = tuple_origin(*parsed)) {
        for (const auto* page : {&recorded_url, &current_url}) {
            if (!*page)
                continue;
            auto page_url = parse_url(**page);
            if (!page_url)
                continue;
            if (auto other = tuple_origin(*page_url); other && *other == *own)
                return std::nullopt;
        }
    }
    if (same_site_as_service(*parsed, service_url))
        return std::nullopt;
    if (parsed->has_host())
        return parsed->host_text();
    return EMBEDDED;
}

std::string notice_name(std::string_view name)
{
    return clean_text(name, FLOOD_NAME_CHARS);
}

} // namespace ombrix::bridge
