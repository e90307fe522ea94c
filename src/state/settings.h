#pragma once

// The user's settings: one record inside AppState, stored under `settings`.

#include "base/json.h"
#include "state/settings_records.h"
#include "state/value_read.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

inline constexpr std::uint32_t CURRENT_DEFAULTS_REV = 3;

// Members in the order they are written; the initialisers are the defaults of settings_default().
struct Settings {
    std::string theme = "system";
    std::string accent = "#7c5cff";
    std::string sidebar = "expanded";
    std::uint32_t sidebar_width = 232;
    std::string icon_size = "normal";
    std::uint32_t hibernate_after_minutes = 30;
    std::uint32_t max_background = 5;
    std::uint32_t check_asleep_minutes = 0;
    bool hardware_acceleration = true;
    bool notifications = true;
    bool dnd = false;
    bool dark_pages_for_new = false;
    // Finite whenever it came from a reader; whoever computes a new zoom must keep it finite too.
    double ui_zoom = 1.0;
    bool mute_all = false;
    bool notification_previews = true;
    bool notification_sound = true;
    bool dock_badge = true;
    bool flash_taskbar = true;
    bool close_to_tray = true;
    bool start_minimized = false;
    bool launch_at_login = false;
    bool nav_bar = true;
    bool show_disabled = true;
    std::optional<QuietHours> quiet_hours;
    std::optional<std::uint64_t> dnd_until; // Unix milliseconds
    std::optional<std::string> download_dir;
    bool ask_where_to_save = false;
    bool open_links_in_services = true;
    // The app-lock verifier, made and checked only by the app lock; none when no password is set.
    std::optional<std::string> lock;
    std::uint32_t lock_after_minutes = 0;
    bool lock_on_session_lock = false;
    bool lock_hello = false;
    std::uint32_t defaults_rev = CURRENT_DEFAULTS_REV;
    bool system_accent = false;
    std::vector<std::string> spell_languages;
    bool auto_update = true;
    bool extensions_on = false;
    std::vector<Extension> extensions;
    std::vector<std::string> extension_installs;
    std::vector<std::string> disabled_keys;
    KeyMap key_map;
    ExtraKeys extra;

    bool operator==(const Settings&) const = default;
};

// Every field at its default, `defaultsRev` 3, no extra keys.
Settings settings_default();

// Index of a known key among the 41, in written order; none for any other key.
std::optional<std::size_t> settings_field_id(std::string_view key);
inline constexpr std::size_t SETTINGS_FIELD_COUNT = 41;

// Reads a whole record strictly: the value must be an object; its keys are read in ascending byte order
// and the first that does not fit fails the read with its reason. Missing keys take their defaults, except
// `defaultsRev`, which reads as 0; unknown keys become extra keys.
ReadResult<Settings> settings_from_value(const json::Value& v);

// Reads one entry of a record's object into `s` as settings_from_value does: a known key into its field,
// any other into the extra keys. A value that does not fit leaves `s` as it was. Fields are read each on
// its own, so reading the keys of an object one by one gives what reading the whole object gives.
ReadResult<void> read_settings_key(Settings& s, const std::string& key, const json::Value& value);

// What an empty object reads as: the defaults with `defaultsRev` 0. The base onto which stored settings
// are patched.
Settings settings_empty_object();

void ser_settings(json::Writer& w, const Settings& s);
// The compact text of the record, as the state file holds it.
std::string settings_to_json(const Settings& s);

} // namespace ombrix
