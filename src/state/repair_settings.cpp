/*
 * Brings the settings of a state into their allowed form, one field after another, and changes
 * them in place. Values outside their set or range are reset or clamped, old keys are erased, and
 * most corrections are reported through note_repair, which also sets the thread's repair mark. The
 * current time is a parameter, so the limit on a notification pause can be checked against a fixed
 * clock.
 */
#include "state/repair.h"

#include "base/time.h"
#include "state/app_state.h"
#include "state/note_text.h"
#include "state/repair_notes.h"
#include "state/shortcut_keys.h"
#include "state/value_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace ombrix {

namespace {

using namespace std::string_view_literals;

// These keys are erased from the extra keys without a note; unknown keys not listed here are kept.
constexpr std::array LEGACY_SETTINGS_KEYS = {
    "linkRules"sv,     "mailLinks"sv,        "mailPrev"sv,        "globalShortcut"sv,  "autoBackup"sv,
    "autoBackupDir"sv, "autoBackupWeekly"sv, "autoBackupLast"sv,  "autoBackupError"sv, "autoBackupPass"sv,
    "blockTracking"sv, "blocking"sv,         "timeReport"sv,      "packageUpdates"sv,  "silencePages"sv,
    "splitRatio"sv,    "splitPanes"sv,       "sidebarSide"sv,     "sidebarDensity"sv,  "dimAsleep"sv,
    "searchEngine"sv,  "translator"sv,       "memorySaver"sv,     "savePowerOnBattery"sv,
    "sleepOtherWorkspaces"sv, "darkLevel"sv, "zoomForNew"sv,      "copyCodes"sv,       "smartScreen"sv,
    "savePasswords"sv, "serviceDevtools"sv,  "reloadAfterWake"sv, "quietRestart"sv,
};
static_assert(LEGACY_SETTINGS_KEYS.size() == 33);

// Compared for exact equality, so 1.25 stays while 1.2 is reset to 1.0 and not moved to a
// neighbour.
constexpr std::array UI_ZOOMS = {0.9, 1.0, 1.1, 1.25, 1.5};

constexpr std::uint32_t MIN_SIDEBAR_WIDTH = 200;
constexpr std::uint32_t MAX_SIDEBAR_WIDTH = 360;
constexpr std::uint32_t MAX_LOCK_AFTER_MINUTES = 60;

void reset_word(std::string& value, std::span<const std::string_view> allowed, std::string_view fallback)
{
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end())
        return;
    // Logged before the assignment, which would overwrite the word the note reports.
    note_repair(fmt::format("reset a bad setting {}", note_text(value)));
    value = fallback;
}

// Accepts 0 or 10 to 240, so 5 and 241 both fail.
bool check_asleep_ok(std::uint32_t minutes) { return minutes == 0 || (minutes >= 10 && minutes <= 240); }

} // namespace

void repair_settings(AppState& state, std::uint64_t now_ms)
{
    Settings& s = state.settings;
    for (std::string_view key : LEGACY_SETTINGS_KEYS)
        s.extra.erase(std::string(key));

    std::erase(s.disabled_keys, "todos");
    s.key_map.erase("todos");

    // Ids are added to those already remembered, and two extensions sharing an id add it once.
    for (const Extension& extension : s.extensions)
        if (extension.wv_id)
            remember_once(s.extension_installs, *extension.wv_id);

    static constexpr std::array THEMES = {"system"sv, "light"sv, "dark"sv};
    static constexpr std::array SIDEBARS = {"compact"sv, "expanded"sv};
    static constexpr std::array ICON_SIZES = {"small"sv, "normal"sv, "large"sv};
    reset_word(s.theme, THEMES, "system");
    reset_word(s.sidebar, SIDEBARS, "expanded");
    reset_word(s.icon_size, ICON_SIZES, "normal");

    // Clamped without a note: 100 becomes 200 and 500 becomes 360.
    s.sidebar_width = std::clamp(s.sidebar_width, MIN_SIDEBAR_WIDTH, MAX_SIDEBAR_WIDTH);

    if (!check_asleep_ok(s.check_asleep_minutes)) {
        note_repair(fmt::format("reset a bad check-while-asleep interval {}", s.check_asleep_minutes));
        s.check_asleep_minutes = 0;
    }

    if (!valid_hex_colour(s.accent)) {
        s.accent = DEFAULT_COLOUR;
        note_repair("reset a bad accent colour");
    }

    if (s.lock_after_minutes > MAX_LOCK_AFTER_MINUTES) {
        note_repair(fmt::format("cut a lock-when-away time of {} min to 60", s.lock_after_minutes));
        s.lock_after_minutes = MAX_LOCK_AFTER_MINUTES;
    }

    // Written so that a pause ending near the top of the number range cannot wrap the bound.
    if (s.dnd_until && *s.dnd_until > now_ms && *s.dnd_until - now_ms > MAX_DND_AHEAD_MS) {
        // The pause is dropped, not shortened to a week. One that has already ended fails the
        // comparison with now_ms, which also keeps the subtraction from wrapping below zero.
        s.dnd_until.reset();
        note_repair("cut a notification pause of over a week");
    }

    if (std::find(UI_ZOOMS.begin(), UI_ZOOMS.end(), s.ui_zoom) == UI_ZOOMS.end()) {
        note_repair(fmt::format("reset a bad interface size {}", s.ui_zoom));
        s.ui_zoom = 1.0;
    }

    repair_spell_languages(s.spell_languages);

    // A single note covers the list, however many ids were dropped.
    if (repair_disabled_keys(s.disabled_keys))
        note_repair("dropped malformed or repeated shortcut ids");
    if (repair_key_map(s.key_map))
        note_repair("dropped shortcut changes that can't be used");
}

void repair_settings(AppState& state) { repair_settings(state, now_ms()); }

} // namespace ombrix
