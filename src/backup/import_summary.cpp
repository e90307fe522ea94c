/*
 * Compares the state before an import with the merged one and writes the outcome as JSON. Added
 * services are told from old ones by their ids, and settings are compared as JSON values, key by
 * key, after filtering out those that are not to be shown. The JSON helpers write an absent size,
 * text or count as null instead of leaving its key out, so a reader finds the same keys each time.
 */
#include "backup/import_summary.h"

#include "state/settings_value.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace ombrix {

namespace {

// What the summary never shows: the verifier is a secret, and the key settings are compared by the
// chrome's shortcut editor in its own terms.
constexpr std::array<std::string_view, 4> UNLISTED_SETTINGS = {"lock", "keyMap", "defaultsRev", "disabledKeys"};

bool listed_setting(std::string_view key)
{
    return settings_field_id(key).has_value() && std::ranges::find(UNLISTED_SETTINGS, key) == UNLISTED_SETTINGS.end();
}

void write_opt_size(json::Writer& w, std::string_view key, const std::optional<std::uint64_t>& size)
{
    // The key comes first in either case, since a value has to follow it. Null says there is no
    // size, which differs from a size of 0.
    w.key(key);
    if (size)
        w.number(*size);
    else
        w.null();
}

void write_opt_text(json::Writer& w, std::string_view key, const std::optional<std::string>& text)
{
    w.key(key);
    if (text)
        w.string(*text);
    else
        w.null();
}

void write_names(json::Writer& w, const std::vector<std::string>& names)
{
    w.begin_array();
    for (const auto& name : names)
        w.string(name);
    w.end_array();
}

void write_named_count(json::Writer& w, std::string_view key, const std::optional<NamedCount>& count)
{
    w.key(key);
    // No count at all is null, while a count that found nothing is an object with a total of 0.
    if (!count) {
        w.null();
        return;
    }
    w.begin_object();
    w.field("total", count->total);
    w.key("names");
    write_names(w, count->names);
    w.end_object();
}

void write_added(json::Writer& w, const ImportServiceSummary& a)
{
    w.begin_object();
    w.field("name", a.name);
    // A missing host becomes an empty string, unlike the optional fields around it, which become
    // null.
    w.field("host", a.host ? std::string_view(*a.host) : std::string_view());
    write_opt_size(w, "css", a.css_size);
    w.field("cssFetches", a.css_fetches);
    write_opt_size(w, "script", a.script_size);
    w.field("scriptOff", a.script_off);
    write_opt_text(w, "userAgent", a.user_agent);
    w.key("openHosts");
    write_names(w, a.open_hosts);
    w.end_object();
}

} // namespace

bool has_extras(const ImportServiceSummary& added)
{
    // The optionals are tested for being present, not for their value, so even a size of 0 counts
    // as an extra. A switched-off script or a style that fetches does not count by itself.
    return added.css_size || added.script_size || added.user_agent || !added.open_hosts.empty();
}

std::vector<SettingChange> settings_changes(const Settings& before, const Settings& after)
{
    std::vector<SettingChange> changes;
    auto from = settings_to_value(before);
    auto to = settings_to_value(after);
    // When either side cannot be turned into JSON the list stays empty, and the import goes on
    // without it.
    if (!from || !to)
        return changes;
    // Objects of the JSON layer keep their keys in byte order.
    for (const auto& [key, value] : to->items()) {
        if (!listed_setting(key))
            continue;
        // A key the old settings lack is compared as null. It is listed with null as its old
        // value, unless the new value is null too, in which case the two are equal and nothing is
        // listed.
        auto old = from->find(key);
        json::Value old_value = old == from->end() ? json::Value() : *old;
        if (old_value != value)
            changes.push_back({key, std::move(old_value), value});
    }
    return changes;
}

void complete_import_summary(ImportSummary& summary, const AppState& current, const AppState& merged)
{
    std::set<std::string, std::less<>> present;
    for (const auto& s : current.services)
        present.insert(s.id);
    // Those with extras first, each group in the merged order.
    std::vector<ImportServiceSummary> with_extras;
    std::vector<ImportServiceSummary> plain;
    std::size_t cursor = 0;
    // The cursor is shared by all the calls and so lives outside the loop, which ends at the first
    // empty result. The conditional yields a reference to one of the two vectors, so the summary
    // lands in the vector itself.
    while (auto next = next_new_service_summary(merged.services, cursor, present))
        (has_extras(*next) ? with_extras : plain).push_back(std::move(*next));
    // Both sizes have to be taken before `with_extras` is moved from below.
    summary.services = with_extras.size() + plain.size();
    summary.extras = with_extras.size();
    std::vector<ImportServiceSummary> added = std::move(with_extras);
    // With 5 services that have extras and 30 plain ones, the 5 are followed by the first 15 plain
    // ones, 20 in all. With 25 that have extras, no plain one is added and the resize below cuts
    // the list to 20.
    for (auto& a : plain) {
        if (added.size() >= MAX_LISTED_ADDED)
            break;
        added.push_back(std::move(a));
    }
    if (added.size() > MAX_LISTED_ADDED)
        added.resize(MAX_LISTED_ADDED);
    summary.added = std::move(added);
    // The sizes are unsigned, so a bare subtraction would wrap round to a huge number if the
    // merged state had fewer workspaces.
    summary.workspaces =
        merged.workspaces.size() > current.workspaces.size() ? merged.workspaces.size() - current.workspaces.size() : 0;
    summary.settings = settings_changes(current.settings, merged.settings);
}

std::string import_summary_json(const ImportSummary& summary)
{
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.field("services", summary.services);
    w.field("workspaces", summary.workspaces);
    w.field("existing", summary.existing);
    w.field("skippedTotal", summary.skipped_total);
    w.key("skipped");
    w.begin_array();
    for (const auto& s : summary.skipped) {
        w.begin_object();
        w.field("name", s.name);
        w.field("reason", s.reason);
        write_opt_text(w, "recipe", s.recipe);
        w.end_object();
    }
    w.end_array();
    w.key("settings");
    w.begin_array();
    for (const auto& c : summary.settings) {
        w.begin_object();
        w.field("key", c.key);
        w.key("from");
        w.value(c.from);
        w.key("to");
        w.value(c.to);
        w.end_object();
    }
    w.end_array();
    w.key("added");
    w.begin_array();
    for (const auto& a : summary.added)
        write_added(w, a);
    w.end_array();
    w.field("extras", summary.extras);
    write_named_count(w, "plainSites", summary.plain_sites);
    write_named_count(w, "siteServices", summary.site_services);
    w.end_object();
    return out;
}

} // namespace ombrix
