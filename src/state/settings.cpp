/*
 * Converts a Settings record to JSON and back through a table that pairs a key with a pointer to
 * the member it fills. Reading goes over the entries of the object, finds the key's row and lets
 * the member's type pick the reader; writing goes over the table instead, so the output order does
 * not depend on the input. Keys without a row are kept in `extra` and written after the known
 * ones, so they survive a read followed by a write.
 */
#include "state/settings.h"

#include "state/field_writers.h"
#include "state/record_fields.h"

#include <array>
#include <variant>

namespace ombrix {

namespace {

using Member = std::variant<std::string Settings::*, bool Settings::*, std::uint32_t Settings::*, double Settings::*,
                            std::optional<QuietHours> Settings::*, std::optional<std::uint64_t> Settings::*,
                            std::optional<std::string> Settings::*, std::vector<std::string> Settings::*,
                            std::vector<Extension> Settings::*, KeyMap Settings::*>;

// `omit_when_empty` has an effect on string lists alone: write_field does not look at it for other
// member types.
struct FieldDef {
    std::string_view key;
    Member member;
    bool omit_when_empty = false;
};

// Row order is the written order, and a row's position is the id that settings_field_id returns.
// More rows than SETTINGS_FIELD_COUNT do not compile, but too few do: the rest would get an empty
// key and a null member pointer, which reading or writing would then follow. Change the count and
// the rows together.
const std::array<FieldDef, SETTINGS_FIELD_COUNT> FIELDS = {{
    {"theme", &Settings::theme},
    {"accent", &Settings::accent},
    {"sidebar", &Settings::sidebar},
    {"sidebarWidth", &Settings::sidebar_width},
    {"iconSize", &Settings::icon_size},
    {"hibernateAfterMinutes", &Settings::hibernate_after_minutes},
    {"maxBackground", &Settings::max_background},
    {"checkAsleepMinutes", &Settings::check_asleep_minutes},
    {"hardwareAcceleration", &Settings::hardware_acceleration},
    {"notifications", &Settings::notifications},
    {"dnd", &Settings::dnd},
    {"darkPagesForNew", &Settings::dark_pages_for_new},
    {"uiZoom", &Settings::ui_zoom},
    {"muteAll", &Settings::mute_all},
    {"notificationPreviews", &Settings::notification_previews},
    {"notificationSound", &Settings::notification_sound},
    {"dockBadge", &Settings::dock_badge},
    {"flashTaskbar", &Settings::flash_taskbar},
    {"closeToTray", &Settings::close_to_tray},
    {"startMinimized", &Settings::start_minimized},
    {"launchAtLogin", &Settings::launch_at_login},
    {"navBar", &Settings::nav_bar},
    {"showDisabled", &Settings::show_disabled},
    {"quietHours", &Settings::quiet_hours},
    {"dndUntil", &Settings::dnd_until},
    {"downloadDir", &Settings::download_dir},
    {"askWhereToSave", &Settings::ask_where_to_save},
    {"openLinksInServices", &Settings::open_links_in_services},
    {"lock", &Settings::lock},
    {"lockAfterMinutes", &Settings::lock_after_minutes},
    {"lockOnSessionLock", &Settings::lock_on_session_lock},
    {"lockHello", &Settings::lock_hello},
    {"defaultsRev", &Settings::defaults_rev},
    {"systemAccent", &Settings::system_accent},
    {"spellLanguages", &Settings::spell_languages},
    {"autoUpdate", &Settings::auto_update},
    {"extensionsOn", &Settings::extensions_on},
    {"extensions", &Settings::extensions},
    {"extensionInstalls", &Settings::extension_installs, true},
    {"disabledKeys", &Settings::disabled_keys},
    {"keyMap", &Settings::key_map},
}};

// The type of the member pointer selects the reader, so `sidebarWidth` goes to read_u32 because
// `sidebar_width` is a std::uint32_t. std::visit needs a case for every alternative of Member: a
// new kind of field does not compile until it has one both here and in write_field.
ReadResult<void> read_field(Settings& s, const FieldDef& f, const json::Value& v)
{
    return std::visit(
        Overloaded{
            [&](std::string Settings::*m) { return assign_read(s.*m, read_string(v)); },
            [&](bool Settings::*m) { return assign_read(s.*m, read_bool(v)); },
            [&](std::uint32_t Settings::*m) { return assign_read(s.*m, read_u32(v)); },
            [&](double Settings::*m) { return assign_read(s.*m, read_f64(v)); },
            [&](std::optional<QuietHours> Settings::*m) { return assign_read(s.*m, quiet_hours_from_value(v)); },
            [&](std::optional<std::uint64_t> Settings::*m) { return assign_read(s.*m, read_opt_u64(v)); },
            [&](std::optional<std::string> Settings::*m) { return assign_read(s.*m, read_opt_string(v)); },
            [&](std::vector<std::string> Settings::*m) { return assign_read(s.*m, read_string_list(v)); },
            [&](std::vector<Extension> Settings::*m) { return assign_read(s.*m, extensions_from_value(v)); },
            [&](KeyMap Settings::*m) { return assign_read(s.*m, key_map_from_value(v)); },
        },
        f.member);
}

void write_field(json::Writer& w, const Settings& s, const FieldDef& f)
{
    std::visit(Overloaded{
                   [&](std::string Settings::*m) { w.field(f.key, s.*m); },
                   [&](bool Settings::*m) { w.field(f.key, s.*m); },
                   [&](std::uint32_t Settings::*m) { w.field(f.key, s.*m); },
                   [&](double Settings::*m) { ser_f64_field(w, f.key, s.*m); },
                   [&](std::optional<QuietHours> Settings::*m) {
                       // ser_quiet_hours writes a bare value, null or an object, so the key has to
                       // go out first.
                       w.key(f.key);
                       ser_quiet_hours(w, s.*m);
                   },
                   [&](std::optional<std::uint64_t> Settings::*m) { ser_opt_u64_field(w, f.key, s.*m); },
                   [&](std::optional<std::string> Settings::*m) { ser_opt_string_field(w, f.key, s.*m); },
                   [&](std::vector<std::string> Settings::*m) {
                       // An empty `extensionInstalls` leaves no key at all, while an empty
                       // `spellLanguages` or `disabledKeys` still goes to the list writer. Leaving
                       // the key out loses nothing, since a missing key reads as the default empty
                       // list.
                       if (!f.omit_when_empty || !(s.*m).empty()) {
                           ser_string_list_field(w, f.key, s.*m);
                       }
                   },
                   [&](std::vector<Extension> Settings::*m) {
                       // The array is written even without elements, as "extensions":[], because
                       // extensions_from_value accepts nothing but an array.
                       w.key(f.key);
                       w.begin_array();
                       for (const auto& e : s.*m) {
                           ser_extension(w, e);
                       }
                       w.end_array();
                   },
                   [&](KeyMap Settings::*m) { ser_key_map_field(w, f.key, s.*m); },
               },
               f.member);
}

} // namespace

Settings settings_default()
{
    return Settings{};
}

Settings settings_empty_object()
{
    Settings s;
    // Tells a record that was stored without a revision from a fresh one, which carries
    // CURRENT_DEFAULTS_REV. It is set before any entry is read, so a `defaultsRev` in the object
    // still replaces it.
    s.defaults_rev = 0;
    return s;
}

std::optional<std::size_t> settings_field_id(std::string_view key)
{
    // Keys are compared exactly, case included: "Theme" is not found and would be kept as an extra
    // key.
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (FIELDS[i].key == key) {
            return i;
        }
    }
    return std::nullopt;
}

ReadResult<Settings> settings_from_value(const json::Value& v)
{
    if (!v.is_object()) {
        return std::unexpected(invalid_type(v, "struct Settings"));
    }
    Settings s = settings_empty_object();
    // The object keeps its keys in byte order, so with several bad keys the first one in that order is
    // the one reported.
    for (const auto& [key, value] : v.items()) {
        // The first failure drops the partly filled record, so the caller gets either a whole one
        // or a reason.
        if (auto r = read_settings_key(s, key, value); !r) {
            return std::unexpected(std::move(r.error()));
        }
    }
    return s;
}

ReadResult<void> read_settings_key(Settings& s, const std::string& key, const json::Value& value)
{
    auto id = settings_field_id(key);
    if (!id) {
        // An unknown key cannot fail: its value is kept whatever its type, and a second call with
        // the same key replaces the first value.
        s.extra[key] = value;
        return {};
    }
    return read_field(s, FIELDS[*id], value);
}

void ser_settings(json::Writer& w, const Settings& s)
{
    w.begin_object();
    for (const auto& f : FIELDS) {
        write_field(w, s, f);
    }
    // Extra keys follow the known ones. read_settings_key puts no known key in `extra`; other code
    // that fills it must do the same, or the object would hold that key twice.
    ser_extra_keys(w, s.extra);
    w.end_object();
}

std::string settings_to_json(const Settings& s)
{
    std::string out;
    // Room to start with, not a limit: a longer record makes the string grow.
    out.reserve(2048);
    json::Writer w(out, json::Style::compact);
    ser_settings(w, s);
    return out;
}

} // namespace ombrix
