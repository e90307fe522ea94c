#pragma once

// The answer of every import, preview or done: what was added, what was already there or left out, which
// settings change, and what the added services bring beyond an address. The chrome shows it before the
// user agrees and after the import.

#include "base/json.h"
#include "state/app_state.h"
#include "state/import_limits.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

// Added services listed by name; `extras` and `services` still count all of them.
inline constexpr std::size_t MAX_LISTED_ADDED = 20;

struct SkippedImport {
    std::string name;
    std::string reason;
    std::optional<std::string> recipe; // a catalogue recipe that would take the user's own address
    bool operator==(const SkippedImport&) const = default;
};

struct SettingChange {
    std::string key;
    json::Value from; // null when the current settings lack the key
    json::Value to;
    bool operator==(const SettingChange&) const = default;
};

// A count with the first few names it counted.
struct NamedCount {
    std::uint64_t total = 0;
    std::vector<std::string> names;
    bool operator==(const NamedCount&) const = default;
};

// Members in the order they are written.
struct ImportSummary {
    std::uint64_t services = 0;
    std::uint64_t workspaces = 0;
    std::uint64_t existing = 0;
    std::uint64_t skipped_total = 0;
    std::vector<SkippedImport> skipped;
    std::vector<SettingChange> settings;
    std::vector<ImportServiceSummary> added;
    std::uint64_t extras = 0;
    std::optional<NamedCount> plain_sites;
    std::optional<NamedCount> site_services;
    bool operator==(const ImportSummary&) const = default;
};

// A custom style, a script, a user agent or open hosts.
bool has_extras(const ImportServiceSummary& added);

// The settings whose JSON value differs between `before` and `after`, by key in byte order, each with the
// value before (null when absent) and after. The app lock, the key map, the defaults revision, the turned-off
// keys and keys this version does not know are never listed.
std::vector<SettingChange> settings_changes(const Settings& before, const Settings& after);

// Fills what every source's summary works out the same way from the state before and the merged one:
// `services`, `extras`, `added` (those with extras first, at most MAX_LISTED_ADDED), `workspaces` (the
// growth, never below 0) and `settings`. The fields a source knows by itself are left as they are.
void complete_import_summary(ImportSummary& summary, const AppState& current, const AppState& merged);

// The compact JSON answer, keys in the member order.
std::string import_summary_json(const ImportSummary& summary);

} // namespace ombrix
