/*
 * Repairs an AppState in place: bad values are cleared or reset, unusable records are dropped, and
 * many of these changes are noted through note_repair. repair_state works from the outside in,
 * with top-level keys and settings first, then workspaces, then services. The steps that compare
 * lists with one another come last, because they must see the records that survived. A per-record
 * repair answers false to drop its record, and keep_repaired acts on that answer. Within a list,
 * one set of seen ids is carried from record to record, so a later record with the same id is
 * dropped.
 */
#include "state/repair.h"

#include "base/time.h"
#include "base/utf8.h"
#include "state/app_state.h"
#include "state/note_text.h"
#include "state/repair_notes.h"
#include "state/shortcut_keys.h"
#include "state/value_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ombrix {

namespace {

using namespace std::string_view_literals;
// Ids seen so far, looked up in constant time so that the repair grows with the records.
struct IdHash {
    using is_transparent = void;
    // Together with std::equal_to<>, is_transparent lets find and contains take a string_view
    // without building a std::string. The set stores its own copy of an id, so a record can be
    // moved away afterwards.
    std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using IdSet = std::unordered_set<std::string, IdHash, std::equal_to<>>;

constexpr std::array LEGACY_SERVICE_KEYS = {
    "proxy"sv,    "proxyUser"sv,      "proxyPassword"sv,     "mobile"sv,      "blocking"sv,
    "proxySealedBy"sv, "certPins"sv,  "snoozedUntil"sv,      "notifyInDnd"sv, "notificationSound"sv,
    "showActivity"sv, "sleepAfterMinutes"sv, "lock"sv,
};
// The array takes its size from the list, so a key added or lost by accident stops the build. A
// key listed here is deleted from the stored extras.
static_assert(LEGACY_SERVICE_KEYS.size() == 13);

constexpr std::array LEGACY_WORKSPACE_KEYS = {"splitRatio"sv, "splitPanes"sv, "silencedUntil"sv,
                                              "silenceSchedule"sv};

constexpr std::string_view DARK_MARKER = "/* Ombrix dark mode */";
constexpr std::string_view DARK_END_MARKER = "/* end dark mode */";

template <std::size_t N>
void remove_keys(ExtraKeys& extra, const std::array<std::string_view, N>& keys)
{
    for (std::string_view key : keys)
        extra.erase(std::string(key));
}

// Stops at the first character that is not white space instead of trimming the whole text.
bool blank(std::string_view text)
{
    // The loop header has no step because utf8::next moves `at` past the character it reads. Empty
    // text counts as blank.
    for (std::size_t at = 0; at < text.size();)
        if (!utf8::is_white_space(utf8::next(text, at)))
            return false;
    return true;
}

// Removes the whole first line when it begins with `start`, and otherwise returns the text
// unchanged. "img, video { x }\nb{}" becomes "b{}"; a matching line without a newline leaves
// nothing.
std::string_view drop_line_if(std::string_view rest, std::string_view start)
{
    if (!rest.starts_with(start))
        return rest;
    const auto newline = rest.find('\n');
    return newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
}

// The block that older versions put into the custom CSS for dark pages, now a switch of its own.
void lift_dark_mode_block(Service& s)
{
    if (!s.css)
        return;
    const auto marker = s.css->find(DARK_MARKER);
    if (marker == std::string::npos)
        return;
    const std::string_view css = *s.css;
    const std::string_view before = css.substr(0, marker);
    std::string_view rest = css.substr(marker + DARK_MARKER.size());
    if (const auto end = rest.find(DARK_END_MARKER); end != std::string_view::npos) {
        // With an end marker, everything between the two markers goes, whatever it holds. The
        // newline after the end marker stays, so "a{}\n" and "\nb{}" join with an empty line
        // between them.
        rest.remove_prefix(end + DARK_END_MARKER.size());
    } else {
        // Without an end marker, only lines with the two known beginnings are removed, in this
        // order, so that rules written below the block survive.
        if (rest.starts_with('\n'))
            rest.remove_prefix(1);
        rest = drop_line_if(rest, "html { filter: invert");
        rest = drop_line_if(rest, "img, video");
    }
    // `before` and `rest` are views into s.css, so they are joined into a new string before s.css
    // is reset or replaced.
    const std::string joined = std::string(before) + std::string(rest);
    const std::string_view trimmed = utf8::trim(joined);
    s.dark_pages = true;
    if (trimmed.empty())
        s.css.reset();
    else
        s.css = std::string(trimmed);
}

// Entries normalised so far in this repair, each without the exception for a service whose own host is an
// address (the same answer for every service): services made from the same recipe carry the same hosts, and
// the address parser is the costly part of the repair.
using NormalisedHosts = std::unordered_map<std::string, std::optional<std::string>, IdHash, std::equal_to<>>;

// Rewrites the list in normalised form, in its old order, without repeats and with at most
// MAX_OPEN_HOSTS entries. Each entry left out gets its own note.
void repair_open_hosts(Service& s, NormalisedHosts& normalised)
{
    if (s.open_hosts.empty())
        return;
    // Whether the service's own host is an address matters only to an entry that is one; it is worked out
    // for the first entry refused without it.
    std::optional<bool> own_ip;
    std::vector<std::string> kept;
    for (const std::string& entry : s.open_hosts) {
        auto known = normalised.find(entry);
        if (known == normalised.end())
            known = normalised.emplace(entry, normalise_open_host(entry, false)).first;
        // This is a copy, because the host is moved into `kept` below while the cached one must
        // still serve later services.
        std::optional<std::string> host = known->second;
        if (!host) {
            if (!own_ip)
                own_ip = host_is_ip_address(s.url);
            // The answer for an address is not cached: the map is shared by services whose own
            // host is a name, and for them the same entry must stay refused.
            if (*own_ip)
                host = normalise_open_host(entry, true);
        }
        // The null test comes first because the others read *host. Repeats are compared after
        // normalising, so "A.EXAMPLE.COM" is a repeat of "a.example.com".
        if (!host || std::find(kept.begin(), kept.end(), *host) != kept.end() || kept.size() == MAX_OPEN_HOSTS) {
            note_repair(fmt::format("dropped a bad host from the open list of {}", note_text(s.id)));
            continue;
        }
        kept.push_back(std::move(*host));
    }
    s.open_hosts = std::move(kept);
}

// False when the service is to be dropped.
bool repair_service(Service& s, IdSet& seen, NormalisedHosts& normalised)
{
    const bool id_ok = valid_service_id(s.id);
    // A bad id does not enter the set. A good one enters before the URL is checked, so a service
    // dropped for its URL still blocks a later one with the same id.
    const bool repeated = id_ok && !seen.insert(s.id).second;
    if (!id_ok || repeated || !check_service_url(s.url)) {
        note_repair(fmt::format("skipped service {}: bad or repeated id, or not an http(s) URL", note_text(s.id)));
        return false;
    }
    // The id has passed its check, so the notes below use it directly. This is a view into s.id,
    // which must not change before the function returns.
    const std::string_view id = s.id;

    if (const std::string_view trimmed = utf8::trim(s.url); trimmed.size() != s.url.size())
        s.url = std::string(trimmed);

    if (s.css && blank(*s.css))
        s.css.reset();
    if (s.script && blank(*s.script))
        s.script.reset();

    // Runs before the size check, so the bytes of a lifted block don't count towards the limit,
    // and after the blank check, which spares it white-space-only CSS.
    lift_dark_mode_block(s);

    drop_repeated_ids(s.workspace_ids);

    repair_name(s.name, MAX_SERVICE_NAME_CHARS, "Service");

    // The brand is an optional inside an optional. An outer value that holds an empty inner one
    // passes untouched; a refused path resets the outer one.
    if (s.brand && *s.brand && !valid_brand_path(**s.brand)) {
        s.brand.reset();
        note_repair(fmt::format("dropped a bad brand icon of {}", id));
    }

    // NaN fails both comparisons, so it needs the isfinite test. A value out of range is not
    // clamped: 5.0 becomes 1.0, while 3.0 stays.
    if (!std::isfinite(s.zoom) || s.zoom < 0.5 || s.zoom > 3.0)
        s.zoom = 1.0;

    if (s.css && s.css->size() > MAX_CUSTOM_CODE_BYTES) {
        s.css.reset();
        note_repair(fmt::format("dropped the custom CSS of {}: over 64 KB", id));
    }
    if (s.script && s.script->size() > MAX_CUSTOM_CODE_BYTES) {
        s.script.reset();
        note_repair(fmt::format("dropped the user script of {}: over 64 KB", id));
    }

    // The proxy must be read before remove_keys erases it. A blank or non-string value leaves the
    // service as enabled as it was.
    bool had_proxy = false;
    if (auto proxy = s.extra.find("proxy"); proxy != s.extra.end() && proxy->second.is_string())
        had_proxy = !blank(proxy->second.get_ref<const std::string&>());
    remove_keys(s.extra, LEGACY_SERVICE_KEYS);
    if (had_proxy) {
        s.enabled = false;
        note_repair(fmt::format("turned off {}: it was set to go through a proxy, which Ombrix doesn\u2019t support", id));
    }

    repair_open_hosts(s, normalised);

    if (s.icon && !valid_icon(*s.icon)) {
        s.icon.reset();
        note_repair(fmt::format("dropped a bad icon of {}", id));
    }
    if (s.user_agent && !valid_user_agent(*s.user_agent)) {
        s.user_agent.reset();
        note_repair(fmt::format("cleared a bad user agent of {}", id));
    }
    if (s.spell_languages) {
        repair_spell_languages(*s.spell_languages);
        if (s.spell_languages->empty())
            s.spell_languages.reset();
    }
    if (s.unread_selector && !valid_unread_selector(*s.unread_selector))
        s.unread_selector.reset();
    clean_label(s.tile_label);
    if (s.tile_color && !valid_hex_colour(*s.tile_color))
        s.tile_color.reset();
    return true;
}

// False when the workspace is to be dropped.
bool repair_workspace(Workspace& w, IdSet& seen)
{
    repair_name(w.name, MAX_WORKSPACE_NAME_CHARS, "Workspace");
    if (!valid_hex_colour(w.color)) {
        w.color = DEFAULT_COLOUR;
        note_repair(fmt::format("reset the bad colour of workspace {}", note_text(w.id)));
    }
    remove_keys(w.extra, LEGACY_WORKSPACE_KEYS);
    clean_label(w.label);
    // Comes after the field repairs, so a repeated workspace can leave notes about its name or
    // colour before it is skipped.
    if (!seen.insert(w.id).second) {
        note_repair(fmt::format("skipped a repeated workspace {}", note_text(w.id)));
        return false;
    }
    return true;
}

// Repairs the records strictly in list order (the seen-id rules depend on it) and keeps those the repair
// keeps, in their order.
template <class Record, class Repair>
void keep_repaired(std::vector<Record>& records, Repair repair)
{
    std::vector<Record> kept;
    kept.reserve(records.size());
    for (Record& record : records)
        if (repair(record))
            kept.push_back(std::move(record));
    records = std::move(kept);
}

bool absolute_path(const std::string& path) { return std::filesystem::path(path).is_absolute(); }

void repair_download_lists(AppState& state)
{
    IdSet shared_services;
    for (const Service& s : state.services)
        if (!s.is_private)
            shared_services.insert(s.id);
    // Filtering comes before the size limit, so unusable entries don't take up places. Downloads
    // of private or dropped services go too.
    std::erase_if(state.downloads, [&](const SavedDownload& d) {
        return d.name.empty() || !absolute_path(d.path) || !shared_services.contains(d.service);
    });
    // Cuts from the front, keeping the entries added last, whereas the unfinished list below is
    // cut at its end.
    if (state.downloads.size() > MAX_SAVED_DOWNLOADS)
        state.downloads.erase(state.downloads.begin(),
                              state.downloads.end() - static_cast<std::ptrdiff_t>(MAX_SAVED_DOWNLOADS));

    std::erase_if(state.unfinished, [](const SavedDownload& d) { return !absolute_path(d.path); });
    if (state.unfinished.size() > MAX_UNFINISHED_DOWNLOADS)
        state.unfinished.resize(MAX_UNFINISHED_DOWNLOADS);
}

} // namespace

// Rebuilds each non-empty order as its valid ids in their old sequence, then the members it lacked
// in service order. With members a, b, c, the order c, gone, a, c becomes c, a, b.
void repair_workspace_order(AppState& state)
{
    // One pass over the services gathers every workspace's members in service order, so the repair grows
    // with the services and the order entries, not with their product.
    std::unordered_map<std::string_view, std::vector<std::string_view>> members_of;
    for (const Workspace& w : state.workspaces)
        if (!w.order.empty())
            members_of.try_emplace(w.id);
    if (members_of.empty())
        return;
    // Looking at the last member is enough to skip repeats, because all the workspace ids of one
    // service are handled before the next service.
    for (const Service& s : state.services)
        for (const std::string& id : s.workspace_ids)
            if (auto members = members_of.find(id); members != members_of.end())
                if (members->second.empty() || members->second.back() != s.id)
                    members->second.push_back(s.id);
    for (Workspace& w : state.workspaces) {
        if (w.order.empty())
            continue;
        const std::vector<std::string_view>& members = members_of.at(w.id);
        const std::unordered_set<std::string_view> member_set(members.begin(), members.end());
        std::unordered_set<std::string_view> placed;
        std::vector<std::string> order;
        order.reserve(members.size());
        for (const std::string& id : w.order)
            if (member_set.contains(id) && placed.insert(id).second)
                order.push_back(id);
        for (std::string_view id : members)
            if (placed.insert(id).second)
                order.emplace_back(id);
        // `placed` holds views into the old order, so the replacement waits until both loops are
        // done.
        w.order = std::move(order);
    }
}

void repair_state(AppState& state, std::uint64_t now_ms)
{
    remove_unkept_top_level_keys(state.extra);

    repair_settings(state, now_ms);

    Settings& settings = state.settings;
    // The pair is raised only when both numbers match. This must run before the revision is set to
    // 3 below, which also keeps a later repair from raising a 15 and 3 chosen since.
    if (settings.defaults_rev == 0 && settings.hibernate_after_minutes == 15 && settings.max_background == 3) {
        settings.hibernate_after_minutes = 30;
        settings.max_background = 5;
    }
    if (settings.defaults_rev < 4)
        settings.defaults_rev = 3;

    IdSet seen;
    keep_repaired(state.workspaces, [&](Workspace& w) { return repair_workspace(w, seen); });

    if (state.active_workspace && workspace_id_free(state.workspaces, *state.active_workspace)) {
        state.active_workspace.reset();
        note_repair("cleared an active workspace that doesn't exist");
    }

    // Emptied between the lists, so a service may have the same id as a workspace.
    seen.clear();
    NormalisedHosts normalised;
    keep_repaired(state.services, [&](Service& s) { return repair_service(s, seen, normalised); });

    repair_service_keys(state);
    repair_download_lists(state);
    repair_workspace_order(state);
}

void repair_state(AppState& state) { repair_state(state, now_ms()); }

} // namespace ombrix
