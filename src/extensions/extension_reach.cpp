/*
 * Turns an extension's manifest into a ReachSummary and writes that summary as JSON.
 * reach_of_manifest gathers the texts of the permission, content script and optional arrays and
 * hands them to classify_permission, which sends whatever holds "://" to classify_host and
 * compares the rest with known names. They all add to one summary whose flags are set but not
 * cleared, so a later entry can't take back what an earlier one granted. Hosts collect in a
 * separate list, cut to the shown length once all arrays have been read.
 */
#include "extensions/extension_reach.h"

#include "extensions/manifest.h"

#include <algorithm>
#include <array>

namespace ombrix::extensions {

namespace {

constexpr std::size_t ARRAY_LOOK = 500;
constexpr std::size_t SHOWN_SITES = 5;
constexpr std::size_t SHOWN_OTHER = 5;
constexpr std::size_t HOST_CHARS = 253;
constexpr std::size_t PERMISSION_CHARS = 64;

// Names that add nothing to the summary. Without this list they would land in `other` and use up
// its five places.
constexpr std::array<std::string_view, 15> QUIET = {
    "storage", "unlimitedStorage", "alarms", "contextMenus", "activeTab", "idle", "notifications", "offscreen",
    "sidePanel", "i18n", "declarativeNetRequest", "declarativeNetRequestWithHostAccess", "scripting", "identity",
    "background",
};

void add_once(std::vector<std::string>& list, std::string text)
{
    if (std::ranges::find(list, text) == list.end())
        list.push_back(std::move(text));
}

// True means the name is known here, even if its flag was already set; false leaves `s` untouched,
// so the caller can look further.
bool set_by_api(ReachSummary& s, std::string_view p)
{
    if (p == "proxy" || p == "debugger")
        s.all_sites = true;
    else if (p == "nativeMessaging")
        s.native_apps = true;
    else if (p == "clipboardRead" || p == "clipboardWrite")
        s.clipboard = true;
    else if (p == "cookies")
        s.cookies = true;
    else if (p == "webRequest" || p == "webRequestBlocking" || p == "declarativeNetRequestFeedback")
        s.network = true;
    else if (p == "tabs")
        s.tabs = true;
    else if (p == "history" || p == "topSites" || p == "webNavigation")
        s.history = true;
    else if (p == "downloads")
        s.downloads = true;
    else
        return false;
    return true;
}

void classify_host(ReachSummary& s, std::vector<std::string>& sites, std::string_view pattern)
{
    auto host = pattern.substr(pattern.find("://") + 3);
    host = host.substr(0, host.find('/'));
    if (host.ends_with(":*"))
        host.remove_suffix(2);
    // Cuts the port only when nothing but digits follows the last colon, which keeps "[::1]"
    // whole. An empty port passes too: "c.example:" becomes "c.example".
    if (auto colon = host.rfind(':'); colon != std::string_view::npos &&
                                      std::all_of(host.begin() + static_cast<std::ptrdiff_t>(colon) + 1, host.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; }))
        host = host.substr(0, colon);
    if (host == "*") {
        s.all_sites = true;
        return;
    }
    auto cleaned = clean_manifest_text(host, HOST_CHARS);
    if (!cleaned)
        return;
    for (auto& c : *cleaned)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    add_once(sites, std::move(*cleaned));
}

// The texts among the first 500 entries of the array at `key`; none when it is missing or no array.
std::vector<std::string_view> texts_of(const json::Value& object, std::string_view key)
{
    // The views point into `object`, which must outlive them.
    std::vector<std::string_view> out;
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return out;
    // Entries that are not texts also use up places in the limit.
    std::size_t n = std::min(it->size(), ARRAY_LOOK);
    for (std::size_t i = 0; i < n; ++i)
        if ((*it)[i].is_string())
            out.push_back((*it)[i].get_ref<const std::string&>());
    return out;
}

void write_texts(json::Writer& w, std::string_view key, const std::vector<std::string>& list)
{
    w.key(key);
    w.begin_array();
    for (const auto& t : list)
        w.string(t);
    w.end_array();
}

} // namespace

void classify_permission(ReachSummary& s, std::vector<std::string>& sites, std::string_view text)
{
    if (text == "<all_urls>") {
        s.all_sites = true;
        return;
    }
    if (text.find("://") != std::string_view::npos) {
        classify_host(s, sites, text);
        return;
    }
    if (set_by_api(s, text) || std::ranges::find(QUIET, text) != QUIET.end())
        return;
    // Once `other` holds five names, further ones are dropped without being counted.
    auto cleaned = clean_manifest_text(text, PERMISSION_CHARS);
    if (cleaned && s.other.size() < SHOWN_OTHER)
        add_once(s.other, std::move(*cleaned));
}

ReachSummary reach_of_manifest(const json::Value& manifest)
{
    ReachSummary s;
    if (!manifest.is_object())
        return s;
    std::vector<std::string> sites;
    for (auto key : {"permissions", "host_permissions"})
        for (auto text : texts_of(manifest, key))
            classify_permission(s, sites, text);
    if (auto scripts = manifest.find("content_scripts"); scripts != manifest.end() && scripts->is_array()) {
        std::size_t n = std::min(scripts->size(), ARRAY_LOOK);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& entry = (*scripts)[i];
            if (!entry.is_object())
                continue;
            // Texts that are no pattern are skipped, so "tabs" under `matches` can't set the tabs
            // flag.
            for (auto match : texts_of(entry, "matches"))
                if (match.find("://") != std::string_view::npos || match == "<all_urls>")
                    classify_permission(s, sites, match);
        }
    }
    for (auto key : {"optional_permissions", "optional_host_permissions"}) {
        for (auto text : texts_of(manifest, key)) {
            // Any text here sets `optional`, but an API name goes no further: an optional "tabs"
            // leaves the tabs flag unset.
            s.optional = true;
            if (text.find("://") != std::string_view::npos)
                classify_permission(s, sites, text);
        }
    }
    // Cut only now, because `more_sites` needs the number of distinct hosts: seven give five shown
    // and 2 more.
    if (sites.size() > SHOWN_SITES) {
        s.more_sites = sites.size() - SHOWN_SITES;
        sites.resize(SHOWN_SITES);
    }
    s.sites = std::move(sites);
    return s;
}

void write_reach(json::Writer& w, const ReachSummary& r)
{
    w.begin_object();
    w.field("allSites", r.all_sites);
    write_texts(w, "sites", r.sites);
    w.field("moreSites", r.more_sites);
    w.field("nativeApps", r.native_apps);
    w.field("clipboard", r.clipboard);
    w.field("cookies", r.cookies);
    w.field("network", r.network);
    w.field("tabs", r.tabs);
    w.field("history", r.history);
    w.field("downloads", r.downloads);
    w.field("optional", r.optional);
    write_texts(w, "other", r.other);
    w.end_object();
}

} // namespace ombrix::extensions
