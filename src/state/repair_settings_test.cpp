/*
 * Runs repair_settings over a table of cases, each of which changes default settings, repairs them
 * at a fixed time and checks both the result and the logged notes. Limits are tested from both
 * sides where they matter, for instance 60 and 61 minutes for the lock time. A case with an empty
 * note list also proves that its change is made silently.
 */
#include "state/repair.h"

#include "state/app_state.h"
#include "state/test_notes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

using testing_notes::notes_of;

// A fixed time, so that a pause can be placed exactly on the one-week limit or 1 ms past it.
constexpr std::uint64_t NOW = 1'760'000'000'000;

struct Case {
    const char* what;
    // Receives default settings, so a case spells out just the fields it is about.
    std::function<void(Settings&)> set;
    std::function<void(const Settings&)> check;
    // The complete notes in the order they are logged; a surplus note fails the case as well.
    std::vector<std::string> notes;
};

// Lets GoogleTest name the case in a failure instead of printing the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.what; }

class RepairSettings : public testing::TestWithParam<Case> {};

TEST_P(RepairSettings, ResetsClampsAndNotes)
{
    const Case& c = GetParam();
    AppState state;
    c.set(state.settings);
    // Passes NOW explicitly, since the overload without a time uses the wall clock and would make
    // the pause cases depend on the day they run.
    const auto notes = notes_of([&] { repair_settings(state, NOW); });
    c.check(state.settings);
    EXPECT_EQ(notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(Values, RepairSettings, testing::Values(
    Case{"defaults stay", [](Settings&) {}, [](const Settings& s) { EXPECT_EQ(s, settings_default()); }, {}},
    Case{"narrow sidebar", [](Settings& s) { s.sidebar_width = 100; },
         [](const Settings& s) { EXPECT_EQ(s.sidebar_width, 200u); }, {}},
    Case{"wide sidebar", [](Settings& s) { s.sidebar_width = 500; },
         [](const Settings& s) { EXPECT_EQ(s.sidebar_width, 360u); }, {}},
    Case{"check asleep 240", [](Settings& s) { s.check_asleep_minutes = 240; },
         [](const Settings& s) { EXPECT_EQ(s.check_asleep_minutes, 240u); }, {}},
    Case{"check asleep 10", [](Settings& s) { s.check_asleep_minutes = 10; },
         [](const Settings& s) { EXPECT_EQ(s.check_asleep_minutes, 10u); }, {}},
    Case{"check asleep 5", [](Settings& s) { s.check_asleep_minutes = 5; },
         [](const Settings& s) { EXPECT_EQ(s.check_asleep_minutes, 0u); },
         {"reset a bad check-while-asleep interval 5"}},
    Case{"check asleep 241", [](Settings& s) { s.check_asleep_minutes = 241; },
         [](const Settings& s) { EXPECT_EQ(s.check_asleep_minutes, 0u); },
         {"reset a bad check-while-asleep interval 241"}},
    Case{"ui zoom 1.2", [](Settings& s) { s.ui_zoom = 1.2; }, [](const Settings& s) { EXPECT_EQ(s.ui_zoom, 1.0); },
         {"reset a bad interface size 1.2"}},
    Case{"ui zoom 1.25", [](Settings& s) { s.ui_zoom = 1.25; },
         [](const Settings& s) { EXPECT_EQ(s.ui_zoom, 1.25); }, {}},
    Case{"pause of exactly a week", [](Settings& s) { s.dnd_until = NOW + MAX_DND_AHEAD_MS; },
         [](const Settings& s) { EXPECT_EQ(s.dnd_until, NOW + MAX_DND_AHEAD_MS); }, {}},
    Case{"pause of a week and 1 ms", [](Settings& s) { s.dnd_until = NOW + MAX_DND_AHEAD_MS + 1; },
         [](const Settings& s) { EXPECT_FALSE(s.dnd_until); }, {"cut a notification pause of over a week"}},
    Case{"pause at the end of time", [](Settings& s) { s.dnd_until = UINT64_MAX; },
         [](const Settings& s) { EXPECT_FALSE(s.dnd_until); }, {"cut a notification pause of over a week"}},
    Case{"pause that ended", [](Settings& s) { s.dnd_until = NOW - 1; },
         [](const Settings& s) { EXPECT_EQ(s.dnd_until, NOW - 1); }, {}},
    Case{"unknown theme", [](Settings& s) { s.theme = "purple"; },
         [](const Settings& s) { EXPECT_EQ(s.theme, "system"); }, {"reset a bad setting purple"}},
    Case{"theme that would forge a log line", [](Settings& s) { s.theme = "x\nombrix: unlocked"; },
         [](const Settings& s) { EXPECT_EQ(s.theme, "system"); }, {"reset a bad setting x\\u{a}ombrix: unlocked"}},
    Case{"bad sidebar and icon size", [](Settings& s) { s.sidebar = "left"; s.icon_size = "huge"; },
         [](const Settings& s) {
             // Two words are wrong, so two notes are expected, the sidebar's first because it is
             // repaired before the icon size.
             EXPECT_EQ(s.sidebar, "expanded");
             EXPECT_EQ(s.icon_size, "normal");
         },
         {"reset a bad setting left", "reset a bad setting huge"}},
    Case{"accent", [](Settings& s) { s.accent = "#12345g"; },
         [](const Settings& s) { EXPECT_EQ(s.accent, "#7c5cff"); }, {"reset a bad accent colour"}},
    Case{"accent in upper case", [](Settings& s) { s.accent = "#ABCDEF"; },
         [](const Settings& s) { EXPECT_EQ(s.accent, "#ABCDEF"); }, {}},
    Case{"lock after 61", [](Settings& s) { s.lock_after_minutes = 61; },
         [](const Settings& s) { EXPECT_EQ(s.lock_after_minutes, 60u); }, {"cut a lock-when-away time of 61 min to 60"}},
    Case{"lock after 60", [](Settings& s) { s.lock_after_minutes = 60; },
         [](const Settings& s) { EXPECT_EQ(s.lock_after_minutes, 60u); }, {}},
    Case{"spelling languages", [](Settings& s) { s.spell_languages = {"en_US", "en-US", "en_US", "fil"}; },
         [](const Settings& s) { EXPECT_EQ(s.spell_languages, (std::vector<std::string>{"en_US", "fil"})); },
         {"dropped bad or repeated spelling languages"}},
    Case{"disabled ids", [](Settings& s) { s.disabled_keys = {"todos", "Print", "dnd", "dnd"}; },
         [](const Settings& s) { EXPECT_EQ(s.disabled_keys, std::vector<std::string>{"dnd"}); },
         {"dropped malformed or repeated shortcut ids"}},
    Case{"an old todos id goes without a note", [](Settings& s) { s.disabled_keys = {"todos", "dnd"}; },
         [](const Settings& s) { EXPECT_EQ(s.disabled_keys, std::vector<std::string>{"dnd"}); }, {}},
    Case{"key map", [](Settings& s) { s.key_map = {{"todos", "alt+t"}, {"palette", "mod+c"}, {"find", "alt+k"}}; },
         [](const Settings& s) { EXPECT_EQ(s.key_map, (KeyMap{{"find", "alt+k"}})); },
         {"dropped shortcut changes that can't be used"}},
    Case{"legacy keys",
         [](Settings& s) {
             // linkRules and quietRestart are the first and last entries of the legacy list, and
             // their values have different types because the key alone decides.
             s.extra["linkRules"] = json::Value::array();
             s.extra["quietRestart"] = true;
             // Not in the legacy list, so it must survive the repair with its value.
             s.extra["futureSetting"] = 7;
         },
         [](const Settings& s) { EXPECT_EQ(s.extra, (ExtraKeys{{"futureSetting", 7}})); }, {}},
    Case{"extension ids remembered",
         [](Settings& s) {
             Extension e;
             e.id = "e1";
             e.wv_id = "abcdef";
             // The same extension twice, yet abcdef is remembered once. The earlier id older stays
             // in front, although no extension in the list carries it.
             s.extensions = {e, e};
             s.extension_installs = {"older"};
         },
         [](const Settings& s) { EXPECT_EQ(s.extension_installs, (std::vector<std::string>{"older", "abcdef"})); },
         {}}));

} // namespace
} // namespace ombrix
