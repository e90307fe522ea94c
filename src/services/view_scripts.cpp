/*
 * Builds the texts a service view is set up with: browser arguments, the filled page script, the
 * style script and the user script in its site guard. The guard is worked out from the service's
 * address and has two forms: JSON that the wrapper tests inside the page, and allow and block URL
 * patterns. Strings that go into a script as data pass through the JSON writer, so quotes in them
 * cannot end the literal; the user's own script is pasted as code and must first be found whole.
 */
#include "services/view_scripts.h"

#include "base/json.h"
#include "base/log.h"
#include "base/script_whole.h"
#include "base/site.h"
#include "bridge/page_script.h"
#include "state/catalogue.h"

#include <algorithm>
#include <fmt/format.h>
#include <array>
#include <utility>

namespace ombrix {

namespace {

std::string json_string(std::string_view text)
{
    std::string out;
    json::write_string(out, text);
    return out;
}

std::string_view without_trailing_dots(std::string_view host)
{
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return host;
}

bool all_digits_or_dots(std::string_view host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

} // namespace

std::string browser_args(bool hardware_acceleration)
{
    // SmartScreen's download and site checks stay on: turning them off would let every service page
    // download and open without the system's warning.
    std::string args = "--disable-features=msWebOOUI,msPdfOOUI";
    args += " --enable-features=HardwareMediaKeyHandling";
    args += " --disk-cache-size=" + std::to_string(VIEW_DISK_CACHE_BYTES);
    if (!hardware_acceleration)
        args += " --disable-gpu";
    return args;
}

std::string write_json_string_array(const std::vector<std::string>& texts)
{
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += ',';
        json::write_string(out, texts[i]);
    }
    return out + "]";
}

std::string write_json_string_map(const KeyMap& map)
{
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        if (!first)
            out += ',';
        first = false;
        json::write_string(out, key);
        out += ':';
        json::write_string(out, value);
    }
    return out + "}";
}

std::string json_value_string_or_null(const std::optional<std::string>& text)
{
    return text ? json_string(*text) : std::string("null");
}

// All placeholders are looked up in the original text before anything is written, so a filled
// value that happens to contain a placeholder is left as it is. Only the first match of each is
// filled, and a missing one is skipped.
std::string fill_page_script(std::string_view script, const PageScriptFill& fill)
{
    std::array<std::pair<std::string_view, std::string>, 6> slots{{
        {"/*DEFER*/", fill.defer},
        {"/*PICKSEL*/", fill.pick_selector},
        {"/*OWNDARK*/", fill.own_dark},
        {"/*KEYSOFF*/[]", write_json_string_array(fill.keys_off)},
        {"/*KEYMAP*/{}", write_json_string_map(fill.key_map)},
        {"/*UNREAD*/null", json_value_string_or_null(fill.unread_selector)},
    }};
    struct Hit {
        std::size_t at;
        std::size_t length;
        const std::string* value;
    };
    std::vector<Hit> hits;
    for (const auto& [pattern, value] : slots)
        if (auto at = script.find(pattern); at != std::string_view::npos)
            hits.push_back({at, pattern.size(), &value});
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.at < b.at; });
    std::string out;
    std::size_t from = 0;
    // A 9-character placeholder at position 1 copies the one character before it, then the value,
    // and moves from to 10, where the next copy starts.
    for (const auto& hit : hits) {
        if (hit.at < from)
            continue; // placeholders never overlap in the script; a text that makes them overlap keeps the first
        out.append(script.substr(from, hit.at - from));
        out += *hit.value;
        from = hit.at + hit.length;
    }
    out.append(script.substr(from));
    return out;
}

// The service's own selector wins over the catalogue's; one that is set but empty still counts as
// set.
std::optional<std::string> unread_selector_of(const Service& service)
{
    if (service.unread_selector)
        return service.unread_selector;
    if (auto selector = catalogue_unread_selectors(service.recipe_id))
        return std::string(*selector);
    return std::nullopt;
}

const std::string& dark_pages_sheet()
{
    static const std::string sheet = [] {
        // These elements are inverted a second time so that they look roughly as they did: the
        // page's inversion and half-turn of hue act on them too, and two half-turns cancel out.
        static constexpr std::array<std::string_view, 6> MEDIA{
            "img", "video", "picture", "canvas", "iframe", "[style*=\"background-image\"]"};
        std::string media;
        for (std::size_t i = 0; i < MEDIA.size(); ++i) {
            if (i)
                media += ", ";
            // The condition is repeated for every element because a comma starts a new selector.
            // Inside :where it adds no specificity, so a service's own CSS can override these
            // rules easily.
            media += ":where(html:not([data-ombrix-own])) ";
            media += MEDIA[i];
        }
        return std::string("@media (prefers-color-scheme: dark) {\n") + "html { --ombrix-dark: 1; }\n" +
               "html:where(:not([data-ombrix-own])) { filter: invert(0.9) hue-rotate(180deg); background: #fff; }\n" +
               media + " { filter: invert(1) hue-rotate(180deg); }\n}";
    }();
    return sheet;
}

std::optional<std::string> style_script(const Service& service, bool safe_mode)
{
    if (safe_mode)
        return std::nullopt;
    std::string css;
    // The service's CSS follows the dark sheet, so it wins where both rules have equal weight.
    if (service.dark_pages) {
        css = dark_pages_sheet();
        if (service.css)
            css += "\n" + *service.css;
    } else if (service.css) {
        css = *service.css;
    } else {
        return std::nullopt;
    }
    // The style is added as soon as a root element exists, with an observer waiting for one if
    // needed. At DOMContentLoaded put runs again; append moves the same element rather than
    // copying it, so it ends up last in the head, after styles the page put there meanwhile.
    return "(() => {\n  const s = document.createElement('style');\n  s.textContent = " + json_string(css) +
           ";\n  const put = () => (document.head || document.documentElement).append(s);\n"
           "  if (document.documentElement) put();\n"
           "  else new MutationObserver((_, o) => document.documentElement && (o.disconnect(), put())).observe("
           "document, { childList: true });\n"
           "  document.addEventListener('DOMContentLoaded', put, { once: true });\n})();";
}

const std::vector<std::string>& sign_in_hosts()
{
    // An entry covers its subdomains as well, so okta.com also stands for acme.okta.com.
    static const std::vector<std::string> hosts{
        "accounts.google.com",  "accounts.youtube.com", "login.microsoftonline.com", "login.live.com",
        "login.microsoft.com",  "appleid.apple.com",    "login.yahoo.com",           "accounts.zoho.com",
        "login.salesforce.com", "id.atlassian.com",     "okta.com",                  "auth0.com",
    };
    return hosts;
}

bool is_local_or_ip_host(std::string_view host)
{
    host = without_trailing_dots(host);
    if (host == "localhost" || host.ends_with(".localhost"))
        return true;
    if (host.starts_with("["))
        return true;
    if (all_digits_or_dots(host))
        return true;
    for (const auto& tenant : catalogue_template_hosts())
        if (host_matches_domain(tenant, host))
            return true;
    return false;
}

std::vector<std::string> tenant_hosts_under(std::string_view site)
{
    std::vector<std::string> hosts;
    if (site.empty())
        return hosts;
    for (const auto& tenant : catalogue_template_hosts())
        if (host_matches_domain(site, tenant))
            hosts.push_back(tenant);
    return hosts;
}

std::optional<SiteGuard> site_guard(const Service& service)
{
    if (!service.script_own_site)
        return std::nullopt;
    auto url = parse_url(service.url);
    if (!url || !url->has_host() || url->host_text().empty())
        return std::nullopt;
    // An https service at mail.example.com on port 8443 gives port 8443, that host and site
    // example.com. Without a port the text is empty, which is also what location.port holds for a
    // default port. The site stays unset for hosts compared whole.
    SiteGuard guard;
    guard.https = url->scheme == "https";
    guard.port = url->port ? std::to_string(*url->port) : std::string();
    guard.host = std::string(without_trailing_dots(url->host_text()));
    if (!is_local_or_ip_host(guard.host)) {
        guard.site = site_of_host(guard.host);
        guard.tenants = tenant_hosts_under(*guard.site);
    }
    guard.auth = sign_in_hosts();
    return guard;
}

// Without a guard the text is null, and the wrapper then skips its scheme, port and host tests and
// keeps only those for the top window and for http or https.
std::string site_guard_json(const std::optional<SiteGuard>& guard)
{
    if (!guard)
        return "null";
    std::string out = "{\"https\":";
    out += guard->https ? "true" : "false";
    out += ",\"port\":" + json_string(guard->port);
    out += ",\"host\":" + json_string(guard->host);
    out += ",\"site\":" + json_value_string_or_null(guard->site);
    out += ",\"tenants\":" + write_json_string_array(guard->tenants);
    out += ",\"auth\":" + write_json_string_array(guard->auth);
    return out + "}";
}

// The patterns carry no port, so they are wider than the guard, and the port test stays with the
// wrapper. With an https guard, site example.com yields one pattern for itself and one for its
// subdomains; a guard that allows http writes the scheme as a star, meaning http or https. Without
// a guard both lists are empty.
ScriptSiteLists script_site_lists(const std::optional<SiteGuard>& guard)
{
    ScriptSiteLists lists;
    if (!guard)
        return lists;
    std::string scheme = guard->https ? "https" : "*";
    auto both = [&](std::vector<std::string>& list, const std::string& domain) {
        list.push_back(scheme + "://" + domain + "/*");
        list.push_back(scheme + "://*." + domain + "/*");
    };
    if (guard->site) {
        both(lists.allow, *guard->site);
        // A guard with a site has a host outside every tenant domain, so the tenants can go whole.
        for (const auto& tenant : guard->tenants)
            both(lists.block, tenant);
    } else {
        lists.allow.push_back(scheme + "://" + guard->host + "/*");
    }
    for (const auto& host : guard->auth)
        both(lists.block, host);
    return lists;
}

// Each test returns before run is defined, so a page that fails one does not reach the script. The
// guard text must be a valid JavaScript value, and the script is pasted unchecked here, so the
// check that it is whole has to come before this call.
std::string user_script_wrapper(std::string_view guard_json, std::string_view script)
{
    std::string out = "(() => {\n"
                      "  if (window.top !== window) return;\n"
                      "  if (location.protocol !== 'http:' && location.protocol !== 'https:') return;\n"
                      "  const g = ";
    out.append(guard_json);
    out += ";\n"
           "  if (g) {\n"
           "    const h = location.hostname.replace(/\\.+$/, '');\n"
           "    const under = (d) => h === d || h.endsWith('.' + d);\n"
           "    if (g.https && location.protocol !== 'https:') return;\n"
           "    if (location.port !== g.port) return;\n"
           "    if (g.auth.some(under)) return;\n"
           "    if (g.site !== null) {\n"
           "      if (!under(g.site)) return;\n"
           "      if (h !== g.host && g.tenants.some(under)) return;\n"
           "    } else if (h !== g.host) return;\n"
           "  }\n"
           "  const run = () => {\n"
           "    try {\n";
    out.append(script);
    // The leading line break matters: a script ending in a line comment would otherwise swallow
    // the closing brace. An error is reported by at most 40 characters of its name, without its
    // message, and Promise.resolve lets catch work whatever invoke returns. The inner try covers a
    // host object that is absent.
    out += "\n    } catch (e) {\n"
           "      try {\n"
           "        const name = String((e && e.name) || 'Error').slice(0, 40);\n"
           "        Promise.resolve(window.__OMBRIX_HOST__.invoke('service_bridge', { msg: { kind: 'scriptError', "
           "name } })).catch(() => {});\n"
           "      } catch (_) {}\n"
           "    }\n"
           "  };\n"
           "  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run, { once: "
           "true });\n"
           "  else run();\n"
           "})();";
    return out;
}

std::optional<std::string> user_script(const Service& service, bool safe_mode)
{
    if (!service.script || service.script_off || safe_mode)
        return std::nullopt;
    // Pasted into the guard's wrapper, a script that is not whole could close the wrapper early and run the
    // rest on every site.
    if (auto whole = check_script_whole(*service.script); !whole) {
        log_line(fmt::format("{}: its own script is not added: it has {}", service.id, whole.error()));
        return std::nullopt;
    }
    return user_script_wrapper(site_guard_json(site_guard(service)), *service.script);
}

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

} // namespace ombrix
