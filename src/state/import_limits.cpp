/*
 * Supports the decision on an import before it is carried out: one check refuses growth past the
 * count limits, and a stepwise walk describes the services that would be new. The walk keeps its
 * position in the caller's cursor, which starts at 0 and is passed back unchanged until the answer
 * is none.
 */
#include "state/import_limits.h"

#include "base/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace ombrix {

std::expected<void, std::string> check_import_limits(std::size_t services_now, std::size_t workspaces_now,
                                                     std::size_t services_after, std::size_t workspaces_after)
{
    // Both parts must hold, so a state already over the limit can still shrink: going from 2500 to
    // 2001 passes, from 2500 to 2501 does not.
    const bool too_many_services = services_after > MAX_SERVICES && services_after > services_now;
    const bool too_many_workspaces = workspaces_after > MAX_WORKSPACES && workspaces_after > workspaces_now;
    if (too_many_services || too_many_workspaces)
        return std::unexpected(fmt::format("With that file Ombrix would hold more than it supports ({} services, "
                                           "{} workspaces). Remove some first.",
                                           MAX_SERVICES, MAX_WORKSPACES));
    return {};
}

bool css_fetches(std::string_view css)
{
    std::string lower(css);
    // Lowers A to Z by hand, so the result does not depend on the locale and the bytes of
    // non-ASCII text stay as they are.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; });
    static constexpr std::array<std::string_view, 5> FETCHES = {"url(", "src(", "@import", "image-set(", "\\"};
    return std::any_of(FETCHES.begin(), FETCHES.end(),
                       [&](std::string_view needle) { return lower.find(needle) != std::string::npos; });
}

std::optional<ImportServiceSummary> next_new_service_summary(std::span<const Service> services,
                                                             std::size_t& cursor,
                                                             const std::set<std::string, std::less<>>& present_ids)
{
    while (cursor < services.size()) {
        // The cursor moves before the id is tested, so skipped services are passed as well and the
        // next call resumes after the one returned.
        const Service& s = services[cursor++];
        if (present_ids.contains(s.id))
            continue;
        ImportServiceSummary summary;
        summary.name = s.name;
        if (auto url = parse_url(s.url); url && url->has_host() && !url->host_text().empty())
            summary.host = url->host_text();
        // A CSS text that is present but empty gives size 0, which stays distinct from none.
        if (s.css) {
            summary.css_size = s.css->size();
            summary.css_fetches = css_fetches(*s.css);
        }
        if (s.script)
            summary.script_size = s.script->size();
        summary.script_off = s.script_off;
        summary.user_agent = s.user_agent;
        summary.open_hosts = s.open_hosts;
        return summary;
    }
    return std::nullopt;
}

} // namespace ombrix
