/*
 * Reads, checks and writes the structured parts of the settings, and decides whether a quiet
 * period covers a given minute. Object keys are turned into enum values by their position in a key
 * table, and the readers then act on those values. A reader stops at the first value that does not
 * fit and hands its reason up, so a bad element fails the list that holds it. Quiet hours drop
 * keys they do not know, while extensions keep them and write them back.
 */
#include "state/settings_records.h"

#include "state/field_writers.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>

namespace ombrix {

namespace {

constexpr unsigned MINUTES_PER_DAY = 1440;

// The position in `keys` is cast straight to the enum, so a table must list its keys in the order
// of the enumerators. For example "wvId" is at index 5 of EXTENSION_KEYS, which is
// ExtensionField::wv_id.
template <class Field, std::size_t N>
std::optional<Field> field_in(const std::array<std::string_view, N>& keys, std::string_view key)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key) {
            return static_cast<Field>(i);
        }
    }
    return std::nullopt;
}

// This order also gives the meaning of the elements when quiet hours are stored as an array.
constexpr std::array<std::string_view, 3> QUIET_KEYS = {"from", "to", "days"};
constexpr std::array<std::string_view, 8> EXTENSION_KEYS = {"id",     "name", "version", "key",
                                                            "folder", "wvId", "added",   "reinstall"};

// The remainder lets covers() ask for the day before as `weekday + 6`: Monday gives 6, which is
// Sunday, and Tuesday gives 7, which wraps to 0, Monday.
bool day_bit(std::uint8_t days, unsigned weekday)
{
    return (days >> (weekday % 7)) & 1U;
}

// Accepts up to 65535, not just the minutes of a day. A time such as 2000 is therefore read and
// written back unchanged, and covers() is what treats it as off.
ReadResult<std::uint16_t> read_u16(const json::Value& v)
{
    auto n = read_unsigned(v, std::numeric_limits<std::uint16_t>::max(), "u16");
    if (!n) {
        return std::unexpected(std::move(n.error()));
    }
    return static_cast<std::uint16_t>(*n);
}

} // namespace

bool QuietHours::covers(unsigned minute, unsigned weekday) const
{
    // Checked first because the comparisons below assume both times lie within a day.
    if (from >= MINUTES_PER_DAY || to >= MINUTES_PER_DAY || (days & ALL_DAYS) == 0) {
        return false;
    }
    // Within one day the start counts and the end does not: 540 to 1020 covers 1019 but not 1020.
    if (from < to) {
        return day_bit(days, weekday) && minute >= from && minute < to;
    }
    // The period runs past midnight, so its evening part is tested against today's bit and its
    // morning part against yesterday's. With 1320 to 420 and just Monday's bit, minute 360 on
    // Tuesday is covered, since 1 + 6 wraps to bit 0; minute 360 on Monday is not, since it asks
    // for Sunday's bit.
    if (to < from) {
        return (minute >= from && day_bit(days, weekday)) || (minute < to && day_bit(days, weekday + 6));
    }
    // Equal times make an empty period, not a whole day.
    return false;
}

std::optional<QuietHoursField> quiet_hours_field_id(std::string_view key)
{
    return field_in<QuietHoursField>(QUIET_KEYS, key);
}

ReadResult<std::uint8_t> read_quiet_days(const json::Value& v)
{
    // There are two limits with different reasons: 300 does not fit a u8 and fails here, while 0
    // and 200 fit and are refused by the range check below.
    auto n = read_unsigned(v, std::numeric_limits<std::uint8_t>::max(), "u8");
    if (!n) {
        return std::unexpected(std::move(n.error()));
    }
    if (*n == 0 || *n > ALL_DAYS) {
        return std::unexpected(fmt::format("quiet days {}: want 1 to 127", *n));
    }
    return static_cast<std::uint8_t>(*n);
}

ReadResult<std::optional<QuietHours>> quiet_hours_from_value(const json::Value& v)
{
    if (v.is_null()) {
        return std::optional<QuietHours>{};
    }
    // Absent `days` keep the initialiser ALL_DAYS, so a record with just the two times applies to
    // the whole week.
    QuietHours q;
    // Used for both the object and the array form, so the same limits and reasons apply to either.
    auto read_field = [&](QuietHoursField f, const json::Value& value) -> ReadResult<void> {
        if (f == QuietHoursField::days) {
            auto days = read_quiet_days(value);
            if (!days) {
                return std::unexpected(std::move(days.error()));
            }
            q.days = *days;
            return {};
        }
        auto minute = read_u16(value);
        if (!minute) {
            return std::unexpected(std::move(minute.error()));
        }
        (f == QuietHoursField::from ? q.from : q.to) = *minute;
        return {};
    };
    if (v.is_object()) {
        bool has_from = false;
        bool has_to = false;
        // Values are checked before missing keys: {"from":"x"} reports the wrong type, not the
        // absent `to`.
        for (const auto& [key, value] : v.items()) {
            auto f = quiet_hours_field_id(key);
            if (!f) {
                continue;
            }
            if (auto r = read_field(*f, value); !r) {
                return std::unexpected(std::move(r.error()));
            }
            has_from = has_from || *f == QuietHoursField::from;
            has_to = has_to || *f == QuietHoursField::to;
        }
        if (!has_from) {
            return std::unexpected(missing_field("from"));
        }
        if (!has_to) {
            return std::unexpected(missing_field("to"));
        }
        return q;
    }
    if (v.is_array()) {
        // The elements are read before the length is judged, so a bad element is reported ahead of
        // a wrong length. The bound on QUIET_KEYS keeps the cast within the enum; a fourth element
        // is not read and fails on length below.
        for (std::size_t i = 0; i < v.size() && i < QUIET_KEYS.size(); ++i) {
            if (auto r = read_field(static_cast<QuietHoursField>(i), v[i]); !r) {
                return std::unexpected(std::move(r.error()));
            }
        }
        if (v.size() < 2) {
            return std::unexpected(invalid_length(v.size(), "struct QuietHours with 3 elements"));
        }
        if (v.size() > QUIET_KEYS.size()) {
            return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
        }
        return q;
    }
    return std::unexpected(invalid_type(v, "struct QuietHours"));
}

void ser_quiet_hours(json::Writer& w, const std::optional<QuietHours>& q)
{
    if (!q) {
        w.null();
        return;
    }
    w.begin_object();
    w.field("from", std::uint64_t{q->from});
    w.field("to", std::uint64_t{q->to});
    w.field("days", std::uint64_t{q->days});
    w.end_object();
}

std::optional<ExtensionField> extension_field_id(std::string_view key)
{
    return field_in<ExtensionField>(EXTENSION_KEYS, key);
}

bool plain_folder_name(std::string_view folder)
{
    if (folder == "." || folder == "..") {
        return false;
    }
    // The explicit length 4 brings the NUL into the set: without it the view would end before that
    // character and a name containing it would pass.
    return folder.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

ReadResult<Extension> extension_from_value(const json::Value& v)
{
    if (!v.is_object()) {
        return std::unexpected(invalid_type(v, "struct Extension"));
    }
    Extension e;
    // No key is required: a missing one leaves its member at the initialiser, so {} reads as an
    // extension with empty texts and `added` 0.
    for (const auto& [key, value] : v.items()) {
        auto f = extension_field_id(key);
        if (!f) {
            e.extra[key] = value;
            continue;
        }
        auto fail = [](std::string reason) { return ReadResult<Extension>(std::unexpected(std::move(reason))); };
        switch (*f) {
        case ExtensionField::id:
        case ExtensionField::name:
        case ExtensionField::version:
        case ExtensionField::folder: {
            auto text = read_string(value);
            if (!text) {
                return fail(std::move(text.error()));
            }
            std::string& into = *f == ExtensionField::id        ? e.id
                                : *f == ExtensionField::name    ? e.name
                                : *f == ExtensionField::version ? e.version
                                                                : e.folder;
            into = std::move(*text);
            break;
        }
        case ExtensionField::key:
        case ExtensionField::wv_id: {
            auto text = read_opt_string(value);
            if (!text) {
                return fail(std::move(text.error()));
            }
            (*f == ExtensionField::key ? e.key : e.wv_id) = std::move(*text);
            break;
        }
        case ExtensionField::added: {
            auto n = read_u64(value);
            if (!n) {
                return fail(std::move(n.error()));
            }
            e.added = *n;
            break;
        }
        case ExtensionField::reinstall: {
            auto list = read_string_list(value);
            if (!list) {
                return fail(std::move(list.error()));
            }
            e.reinstall = std::move(*list);
            break;
        }
        }
    }
    // Done after the loop, so a value of the wrong type in another key is reported first. The
    // reason leaves the folder text out.
    if (!plain_folder_name(e.folder)) {
        // The folder is joined to the extensions folder to load and delete files: a path here would reach
        // outside it.
        return std::unexpected(std::string("invalid value: a path, expected one plain folder name"));
    }
    return e;
}

ReadResult<std::vector<Extension>> extensions_from_value(const json::Value& v)
{
    if (!v.is_array()) {
        return std::unexpected(invalid_type(v, "a sequence"));
    }
    std::vector<Extension> out;
    out.reserve(v.size());
    for (const auto& element : v) {
        auto e = extension_from_value(element);
        if (!e) {
            return std::unexpected(std::move(e.error()));
        }
        out.push_back(std::move(*e));
    }
    return out;
}

void ser_extension(json::Writer& w, const Extension& e)
{
    w.begin_object();
    w.field("id", e.id);
    w.field("name", e.name);
    w.field("version", e.version);
    // `key` is left out when there is none, while `wvId` goes to the optional writer either way
    // and comes out as null. A stored "key":null therefore disappears on the next write.
    if (e.key) {
        w.field("key", *e.key);
    }
    w.field("folder", e.folder);
    ser_opt_string_field(w, "wvId", e.wv_id);
    w.field("added", e.added);
    if (!e.reinstall.empty()) {
        ser_string_list_field(w, "reinstall", e.reinstall);
    }
    ser_extra_keys(w, e.extra);
    w.end_object();
}

bool remember_once(std::vector<std::string>& list, std::string_view id)
{
    // A known id keeps its old place, so remembering it again does not save it from being dropped
    // later. This path does not shorten the list either.
    if (std::find(list.begin(), list.end(), id) != list.end()) {
        return false;
    }
    list.emplace_back(id);
    if (list.size() > MAX_EXTENSION_INSTALLS) {
        // Removes as many from the front as needed, not just one, because a list read from JSON is
        // not capped here: 300 entries and a new one make 301, and the first 45 go.
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(MAX_EXTENSION_INSTALLS));
    }
    return true;
}

ReadResult<KeyMap> key_map_from_value(const json::Value& v)
{
    if (!v.is_object()) {
        return std::unexpected(invalid_type(v, "a map"));
    }
    KeyMap map;
    for (const auto& [key, value] : v.items()) {
        // The combination is not parsed: any string is accepted, and one value of another type
        // fails the whole map.
        if (!value.is_string()) {
            return std::unexpected(invalid_type(value, "a string"));
        }
        map[key] = value.get<std::string>();
    }
    return map;
}

void ser_key_map_field(json::Writer& w, std::string_view key, const KeyMap& map)
{
    w.key(key);
    w.begin_object();
    for (const auto& [action, combo] : map) {
        w.field(action, combo);
    }
    w.end_object();
}

} // namespace ombrix
