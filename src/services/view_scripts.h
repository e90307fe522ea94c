#pragma once

// The texts a service view is built with: the browser arguments, the filled page script, the style script
// (dark pages and the user's CSS) and the wrapper that keeps the user's script to the service's own site.

#include "base/url.h"
#include "state/service.h"
#include "state/settings_records.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::uint64_t VIEW_DISK_CACHE_BYTES = 52428800;

// One line of arguments for the browser process of every service view. SmartScreen stays on.
std::string browser_args(bool hardware_acceleration);

// What fills the six placeholders of the page script.
struct PageScriptFill {
    std::string defer;
    std::string pick_selector;
    std::string own_dark;
    std::vector<std::string> keys_off;
    KeyMap key_map;
    std::optional<std::string> unread_selector;
};

// The page script with its six placeholders, each once.
const std::string& page_script();
// The DEFER, PICKSEL and OWNDARK fragments, as stored.
const std::string& defer_script();
const std::string& pick_selector_script();
const std::string& own_dark_script();

// The page script with the first occurrence of each placeholder replaced, all found in the original text
// and filled in one pass: a filled value that holds a placeholder's text is never filled again.
std::string fill_page_script(std::string_view script, const PageScriptFill& fill);

// The service's own selector, else the catalogue's for its recipe, else none.
std::optional<std::string> unread_selector_of(const Service& service);

// "[" the JSON strings joined by "," "]".
std::string write_json_string_array(const std::vector<std::string>& texts);
// "{" key:value pairs in sorted key order "}".
std::string write_json_string_map(const KeyMap& map);
std::string json_value_string_or_null(const std::optional<std::string>& text);

// The 487-byte sheet that inverts pages while their preferred colour scheme is dark.
const std::string& dark_pages_sheet();

// The script that adds the service's CSS to its pages, or none: in safe mode, or with neither dark pages
// nor CSS.
std::optional<std::string> style_script(const Service& service, bool safe_mode);

// --- the site guard of the user's script

// The sign-in pages of identity providers, in their fixed order.
const std::vector<std::string>& sign_in_hosts();

bool is_local_or_ip_host(std::string_view host);
// The catalogue's tenant parent domains that are `site` or lie under it.
std::vector<std::string> tenant_hosts_under(std::string_view site);

struct SiteGuard {
    bool https = false;
    std::string port; // "" without an explicit port
    std::string host;
    std::optional<std::string> site;
    std::vector<std::string> tenants;
    std::vector<std::string> auth;
};

// The guard of the service's address, or none when `scriptOwnSite` is off or the address has no host.
std::optional<SiteGuard> site_guard(const Service& service);
std::string site_guard_json(const std::optional<SiteGuard>& guard);

// The engine's own site lists for a guarded script (match patterns "scheme://host/*", "*." for every
// sub-domain): where it may run, and where never. Both empty without a guard.
struct ScriptSiteLists {
    std::vector<std::string> allow;
    std::vector<std::string> block;
};
ScriptSiteLists script_site_lists(const std::optional<SiteGuard>& guard);

// The wrapper around the user's script, or none: no script, `scriptOff`, safe mode, or a script that is not
// whole on its own (logged).
std::optional<std::string> user_script(const Service& service, bool safe_mode);
// The wrapper filled with `guard_json` and the script text unchanged.
std::string user_script_wrapper(std::string_view guard_json, std::string_view script);

} // namespace ombrix
