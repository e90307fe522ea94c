/*
 * Decides whether a caller may invoke a command. check_access() finds the command's entry, then
 * tests the view label, the window label and the origin, and refuses at the first test that fails.
 * Labels and remote origins go through glob_match(), the origin after remote_origin_key() has
 * given it a fixed form.
 */
#include "commands/access.h"

#include "base/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>

namespace ombrix::commands {

bool glob_match(std::string_view pattern, std::string_view text)
{
    // Iterative match with one backtrack point: linear in practice, never exponential.
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // The star first matches nothing; each later mismatch makes it take one more byte.
            // With "a*c" and "abbc", resume moves from 1 to 3, where 'c' matches.
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::optional<std::string> remote_origin_key(std::string_view origin)
{
    auto url = parse_url(origin);
    if (!url || (url->scheme != "http" && url->scheme != "https") || !url->has_host() || url->has_credentials())
        return std::nullopt;
    auto port = url->port_or_default();
    if (!port)
        return std::nullopt;
    return fmt::format("{}://{}:{}", url->scheme, url->host_text(), *port);
}

Access check_access(std::span<const chrome::Permission> list, std::string_view command, const Caller& caller)
{
    auto matches = [](std::span<const std::string_view> patterns, std::string_view text) {
        return std::ranges::any_of(patterns, [&](std::string_view p) { return glob_match(p, text); });
    };
    // Only the first entry for a command counts; a second one would never be consulted.
    auto entry = std::ranges::find(list, command, &chrome::Permission::command);
    if (entry == list.end())
        return Access::unlisted;
    if (!matches(entry->webviews, caller.webview_label))
        return Access::refused;
    // An empty window list sets no limit, whereas an empty webviews list refuses every caller,
    // because any_of over nothing is false.
    if (!entry->windows.empty() && !matches(entry->windows, caller.window_label))
        return Access::refused;
    if (entry->context == chrome::CallContext::local)
        return caller.origin_is_local ? Access::allowed : Access::refused;
    if (caller.origin_is_local)
        return Access::refused;
    auto key = remote_origin_key(caller.origin);
    // An origin without a key is refused before any pattern is tried, so even "*" does not admit
    // it.
    return key && matches(entry->remote_urls, *key) ? Access::allowed : Access::refused;
}

} // namespace ombrix::commands
