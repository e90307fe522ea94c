#pragma once

// The parts of Settings that are more than a plain text, number or switch: quiet hours, installed
// extensions, the list of extensions the program added to profiles, and the shortcut key map.

#include "base/json.h"
#include "state/value_read.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::uint8_t ALL_DAYS = 127;

// A weekly quiet period for page notifications. `from` and `to` are minutes after local midnight as read
// (only 0 to 1439 mean something); `days` has bit 0 for Monday up to bit 6 for Sunday, never 0.
struct QuietHours {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint8_t days = ALL_DAYS;

    // Whether the period covers `minute` (after local midnight) of `weekday` (0 Monday … 6 Sunday). A
    // period past midnight belongs to the day it starts on. A record with `from` or `to` of 1440 or more
    // covers nothing.
    bool covers(unsigned minute, unsigned weekday) const;

    bool operator==(const QuietHours&) const = default;
};

enum class QuietHoursField { from, to, days };
std::optional<QuietHoursField> quiet_hours_field_id(std::string_view key);

// An integer from 1 to 127.
ReadResult<std::uint8_t> read_quiet_days(const json::Value& v);
// null gives none; an object (other keys dropped) or an array [from, to] or [from, to, days].
ReadResult<std::optional<QuietHours>> quiet_hours_from_value(const json::Value& v);
// null when none, else {"from":F,"to":T,"days":D}.
void ser_quiet_hours(json::Writer& w, const std::optional<QuietHours>& q);

// One installed browser extension.
struct Extension {
    std::string id; // a version-4 UUID given at the first install; services name extensions by it
    std::string name;
    std::string version;
    std::optional<std::string> key;
    // The extension's folder inside the extensions folder: one plain name, never a path.
    std::string folder;
    std::optional<std::string> wv_id; // the browser's own id once added to a profile
    std::uint64_t added = 0;          // Unix milliseconds
    std::vector<std::string> reinstall;
    ExtraKeys extra;

    bool operator==(const Extension&) const = default;
};

enum class ExtensionField { id, name, version, key, folder, wv_id, added, reinstall };
std::optional<ExtensionField> extension_field_id(std::string_view key);

// Whether `folder` can name a folder inside the extensions folder: no separator or drive mark, no NUL, and
// not "." or "..". The empty text names no folder and is accepted as the record's missing value.
bool plain_folder_name(std::string_view folder);

ReadResult<Extension> extension_from_value(const json::Value& v);
// An array whose every element is an extension; one bad element fails the whole list.
ReadResult<std::vector<Extension>> extensions_from_value(const json::Value& v);
void ser_extension(json::Writer& w, const Extension& e);

inline constexpr std::size_t MAX_EXTENSION_INSTALLS = 256;

// Appends `id` unless `list` holds it already, then drops the oldest entries beyond the newest 256.
// Answers whether it was added.
bool remember_once(std::vector<std::string>& list, std::string_view id);

// Shortcut action id to key combination, ascending by action id.
using KeyMap = std::map<std::string, std::string>;

ReadResult<KeyMap> key_map_from_value(const json::Value& v);
void ser_key_map_field(json::Writer& w, std::string_view key, const KeyMap& map);

} // namespace ombrix
