/*
 * Decides where a link goes by comparing parsed addresses with fixed tables, the services' own
 * addresses and the catalogue, and escapes addresses for the system's handler. Nothing here
 * changes state or takes a lock, so a caller that passes shared state must hold its lock. Host
 * names are compared whole or at a dot, and paths by their first segment, so that names which
 * merely look alike do not match.
 */
#include "services/link_rules.h"

#include "base/url_origin.h"
#include "services/view_scripts.h"
#include "state/catalogue.h"

#include <algorithm>
#include <span>

namespace ombrix {

namespace {

constexpr std::string_view SOCIAL_HOST = "www.facebook.com";
constexpr std::string_view SOCIAL_LOGIN_PREFIX = "login.";

// Needs at least one character after the "v", each a digit or a dot: "v2" and "v19.0" pass, "v"
// and "vx" do not.
bool is_version_segment(std::string_view segment)
{
    if (segment.size() < 2 || segment.front() != 'v')
        return false;
    return std::ranges::all_of(segment.substr(1), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The first path segment, after a version segment ("v2.0/") that has more after it.
std::string_view sign_in_segment(std::string_view path)
{
    while (path.starts_with('/'))
        path.remove_prefix(1);
    auto slash = path.find('/');
    // "/v19.0/dialog/oauth" gives "dialog", while "/v19.0" has nothing after it and stays the
    // segment itself.
    if (slash != std::string_view::npos && is_version_segment(path.substr(0, slash)))
        path.remove_prefix(slash + 1);
    return path.substr(0, path.find('/'));
}

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

const std::vector<SignInPath>& sign_in_paths()
{
    static const std::vector<SignInPath> paths{
        {"github.com", {"login", "session", "sessions"}},
        {std::string(SOCIAL_HOST), {"login", "dialog"}},
    };
    return paths;
}

bool is_sign_in_address(const Url& url)
{
    if (!url.has_host())
        return false;
    const std::string& host = url.host_text();
    // Kept in a local because `segment` is a view into it.
    std::string path = url.path();
    std::string_view segment = sign_in_segment(path);
    for (const auto& entry : sign_in_paths()) {
        if (entry.host != host)
            continue;
        if (std::ranges::find(entry.segments, segment) != entry.segments.end())
            return true;
        // Catches names such as "login.php", which the exact list above misses; "logins" has no
        // dot and fails.
        if (host == SOCIAL_HOST && segment.size() >= 6 && segment.starts_with(SOCIAL_LOGIN_PREFIX))
            return true;
    }
    return std::ranges::any_of(sign_in_hosts(), [&](const std::string& h) {
        // The character before the suffix must be a dot: "eu.accounts.google.com" is under
        // "accounts.google.com", "notaccounts.google.com" is not. The size check keeps that index
        // from wrapping below zero.
        return host == h || (host.size() > h.size() && host.ends_with(h) && host[host.size() - h.size() - 1] == '.');
    });
}

std::optional<std::string> find_service_for_url(const AppState& state, const Url& link, std::string_view asking_id)
{
    if (!state.settings.open_links_in_services || link.href().size() > MAX_LINK_BYTES)
        return std::nullopt;
    // Disabled services count here as well. Once any service has the link's origin, catalogue
    // hosts are not consulted for the others.
    bool by_origin = std::ranges::any_of(state.services, [&](const Service& s) { return same_origin(s.url, link); });
    std::vector<const Service*> owners;
    for (const auto& s : state.services) {
        // The asking service is considered even when disabled, so that its own links are not
        // handed to another service.
        if (!s.enabled && s.id != asking_id)
            continue;
        bool owns = false;
        if (by_origin) {
            owns = same_origin(s.url, link);
        } else if (const auto* hosts = catalogue_link_hosts(s.recipe_id)) {
            owns = matches_link_hosts(std::span<const std::string>(*hosts), link);
        }
        if (owns)
            owners.push_back(&s);
    }
    if (owners.size() != 1 || std::ranges::any_of(owners, [&](const Service* s) { return s->id == asking_id; }))
        return std::nullopt;
    return owners.front()->id;
}

std::expected<std::string, std::string> escape_for_opener(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    constexpr std::string_view UNSAFE = "\"<>\\^`{|}";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up give valid indexes into HEX: 0xC3 becomes "%C3".
        auto b = static_cast<unsigned char>(text[i]);
        bool keep = b >= '!' && b <= '~' && UNSAFE.find(static_cast<char>(b)) == std::string_view::npos;
        // "%41" is kept as an escape already made; "%zz" becomes "%25zz" and a "%" at the end
        // becomes "%25".
        if (b == '%')
            keep = i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
        if (keep) {
            out += static_cast<char>(b);
        } else {
            out += '%';
            out += HEX[b >> 4];
            out += HEX[b & 15];
        }
    }
    bool web = text.starts_with("http:") || text.starts_with("https:");
    // The limit applies to the escaped text, where one replaced byte takes three.
    if (out.size() > (web ? MAX_OUTSIDE_WEB_BYTES : MAX_OUTSIDE_APP_BYTES))
        return std::unexpected(std::string(ADDRESS_TOO_LONG));
    return out;
}

} // namespace ombrix
