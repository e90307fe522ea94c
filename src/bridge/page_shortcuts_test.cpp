/*
 * Tests the shortcut path from the bottom up: key names and combination texts as tables, then the
 * one-press record, then the whole path against a simulated app. In the whole-path tests
 * ShortcutScene supplies two services, with "a" active, and plays both sides: press stands for the
 * native key path and accept_page_shortcut for the page's report. Time moves only when a test
 * advances the simulated clock, so the one-second and 30 ms limits are hit exactly.
 */
#include "bridge/page_shortcuts.h"

#include "bridge/bridge_test_fixture.h"
#include "services/runtime_records.h"
#include "shell/app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using bridge::key_name;
using bridge::recorded_combo;
using bridge::shortcut_from_key;
using testing::BridgeFixture;
using testing::test_service;

TEST(KeyNames, ScanCodesNameTheirPhysicalKeys)
{
    struct Case {
        std::uint16_t scan;
        bool extended;
        std::optional<std::string_view> name;
    };
    // The entries with no name cover a wrong extended flag in both directions, and scan codes
    // missing from the table.
    const Case cases[] = {
        {2, false, "Digit1"},        {11, false, "Digit0"},    {17, false, "KeyW"},     {50, false, "KeyM"},
        {26, false, "BracketLeft"},  {41, false, "Backquote"}, {43, false, "Backslash"}, {87, false, "F11"},
        {88, false, "F12"},          {73, true, "PageUp"},     {81, true, "PageDown"},  {82, false, "Numpad0"},
        // The numpad's 9 and 3 share these codes; only the extended ones are the page keys.
        {73, false, std::nullopt},   {81, false, std::nullopt}, {17, true, std::nullopt},
        {29, false, std::nullopt},   {57, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_name(c.scan, c.extended), c.name) << c.scan << (c.extended ? " extended" : "");
}

TEST(ShortcutFromKey, ModifiersComeInOneOrderAndKeysWithoutAPartGiveNone)
{
    struct Case {
        std::string_view key;
        bool ctrl, shift, alt;
        std::optional<std::string> combo;
    };
    // The digit case holds all three modifiers and fixes their order as mod, alt, shift. The cases
    // without a result show that a modifier alone never yields a combination.
    const Case cases[] = {
        {"KeyW", true, false, false, "mod+w"},
        {"KeyM", true, true, false, "mod+shift+m"},
        {"KeyU", true, false, true, "mod+alt+u"},
        {"Digit3", true, true, true, "mod+alt+shift+3"},
        {"Comma", true, false, false, "mod+,"},
        {"Backslash", true, true, false, "mod+shift+\\"},
        {"BracketRight", true, false, false, "mod+]"},
        {"F11", false, false, false, "f11"},
        {"F3", false, true, false, "shift+f3"},
        {"Tab", true, false, false, std::nullopt},
        {"Slash", true, false, false, std::nullopt},
        {"NumpadAdd", true, false, false, std::nullopt},
        {"PageUp", true, false, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortcut_from_key(c.key, c.ctrl, c.shift, c.alt), c.combo) << c.key;
}

TEST(RecordedCombo, IsWhatThePageScriptReportsForThePress)
{
    struct Case {
        std::string_view key;
        bool ctrl, shift, alt;
        std::optional<std::string> combo;
    };
    // Several cases differ from what shortcut_from_key would give: Equal with Ctrl and Shift loses
    // its shift, and the numpad keys and Slash get a text although they have no part.
    const Case cases[] = {
        {"Tab", true, false, false, "ctrl+tab"},
        {"Tab", true, true, false, "ctrl+shift+tab"},
        {"F6", false, false, false, "f6"},
        {"F6", false, true, false, "shift+f6"},
        {"Digit4", true, false, true, "mod+alt+4"},
        {"NumpadAdd", true, false, true, "mod+alt+="},
        {"Slash", true, false, true, "mod+alt+-"},
        {"PageDown", true, false, true, "mod+alt+pagedown"},
        {"Backslash", true, true, false, "mod+shift+\\"},
        {"Equal", true, true, false, "mod+="},
        {"KeyO", true, true, false, "mod+shift+o"},
        {"KeyR", true, true, false, "mod+r"},
        {"KeyW", true, false, false, "mod+w"},
        {"Backquote", true, false, false, "mod+`"},
        {"NumpadSubtract", true, false, false, "mod+-"},
        {"Numpad0", true, false, false, "mod+0"},
        {"Digit7", true, false, false, "mod+7"},
        // Not in the page's list: what the press spells.
        {"KeyU", true, false, true, "mod+alt+u"},
        {"F11", false, false, false, "f11"},
        {"Tab", false, false, true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recorded_combo(c.key, c.ctrl, c.shift, c.alt), c.combo)
            << c.key << (c.ctrl ? " ctrl" : "") << (c.shift ? " shift" : "") << (c.alt ? " alt" : "");
}

TEST(PageMaySend, AcceptsTheListedCombinationsServiceKeysAndDigits)
{
    for (std::string_view yes : {"mod+w", "f6", "mod+shift+\\", "service:abc", "mod+alt+0", "mod+9", "mod+1"})
        EXPECT_TRUE(bridge::page_may_send(yes)) << yes;
    // "mod+0x" and "mod+alt+12" begin like accepted digits but have two characters after the
    // prefix, so they fail the length test.
    for (std::string_view no : {"mod+0x", "mod+alt+12", "mod+shift+x", "f11", "mod+g", "ctrl+w", ""})
        EXPECT_FALSE(bridge::page_may_send(no)) << no;
}

TEST(NativeKeyRecord, MatchesOnceWithinASecondInTheSameService)
{
    bridge::NativeKeyRecord record;
    // Starts well above zero, so instants before and after it can be formed freely.
    platform::Clock::Instant t0{10s};
    record.record("a", "mod+shift+o", t0);
    // The two failed attempts also show that a mismatch does not use up the press, since the third
    // one still succeeds.
    EXPECT_FALSE(record.take_match("b", "mod+shift+o", t0 + 10ms)) << "another service";
    EXPECT_FALSE(record.take_match("a", "mod+shift+b", t0 + 10ms)) << "another combination";
    EXPECT_TRUE(record.take_match("a", "mod+shift+o", t0 + 999ms));
    EXPECT_FALSE(record.take_match("a", "mod+shift+o", t0 + 999ms)) << "used up";

    record.record("a", "mod+r", t0);
    EXPECT_FALSE(record.take_match("a", "mod+r", t0 + 1s)) << "stale after a whole second";
    // Recorded five seconds after the `now` passed below, so the age would be negative; such a
    // press is accepted.
    record.record("a", "mod+r", t0 + 5s);
    EXPECT_TRUE(record.take_match("a", "mod+r", t0)) << "a press the clock places later still counts";

    record.record("a", "mod+= mod+shift+=", t0);
    EXPECT_TRUE(record.take_match("a", "mod+shift+=", t0)) << "any part of a spaced record";
    record.record("a", std::nullopt, t0);
    // Without a recorded combination even an empty report fails, because the missing value is
    // checked before any comparison.
    EXPECT_FALSE(record.take_match("a", "", t0));
}

// The app with a chrome view, two services and the main window in front.
struct ShortcutScene {
    BridgeFixture f{state()};

    static AppState state()
    {
        AppState s;
        s.services = {test_service("a", "Mail"), test_service("b", "Chat")};
        // Gives "b" a key of its own, so "mod+alt+1" resolves to "service:b" while "a" stays the
        // active service.
        s.services[1].key = "mod+alt+1";
        s.active_service = "a";
        return s;
    }

    ShortcutScene()
    {
        auto main = f.system.window("main");
        // The shortcut events are read back from this view, and focus on the main window is needed
        // for main_window_in_front.
        EXPECT_TRUE(f.system.create_webview(*main, {.label = "chrome", .url = "ombrix://app/"}));
        EXPECT_TRUE(main->set_focus());
        // Without a runtime record the pacing check would refuse the service's reports.
        runtime_entry_or_insert(f.shared->runtimes, "a", f.now());
        runtime_entry_or_insert(f.shared->runtimes, "b", f.now());
        // The record is shared by the whole process, so a press left by an earlier test is cleared
        // here.
        bridge::native_key_record().record(std::nullopt, std::nullopt, f.now());
    }

    // Returns all shortcut events since the scene was built, not just the new ones, so later
    // checks in a test compare growing totals. Payloads are JSON strings and keep their quotes.
    std::vector<std::string> shortcuts()
    {
        // Runs the tasks waiting on the loop before the events are read.
        f.system.sim_loop().run_pending();
        std::vector<std::string> out;
        for (const auto& [event, payload] : f.system.sim_webview("chrome")->emitted())
            if (event == "shortcut")
                out.push_back(payload);
        return out;
    }
    void press(std::string id, std::string_view key, bool ctrl, bool shift, bool alt)
    {
        record_native_key(f.app, std::move(id), key, ctrl, shift, alt);
    }
};

TEST(ResolveCombo, AServicesOwnKeyComesFirstAndServiceTextsResolveToNothing)
{
    ShortcutScene s;
    // Moving "mute" to "mod+alt+u" has two effects checked below: the new keys resolve to the
    // default "mod+shift+m", and the old keys resolve to nothing.
    s.f.shared->state.settings.key_map["mute"] = "mod+alt+u";
    s.f.shared->state.settings.disabled_keys = {"reload"};
    EXPECT_EQ(resolve_combo(s.f.app, "mod+alt+1"), "service:b");
    EXPECT_EQ(resolve_combo(s.f.app, "mod+alt+u"), "mod+shift+m");
    EXPECT_EQ(resolve_combo(s.f.app, "mod+shift+m"), std::nullopt) << "moved to another key";
    EXPECT_EQ(resolve_combo(s.f.app, "mod+r"), std::nullopt) << "switched off";
    EXPECT_EQ(resolve_combo(s.f.app, "service:b"), std::nullopt);
    EXPECT_EQ(resolve_combo(s.f.app, "mod+w"), "mod+w");
}

TEST(AcceptPageShortcut, ActsOnlyOnPressesThePageCouldNotHaveMadeUp)
{
    ShortcutScene s;
    accept_page_shortcut(s.f.app, "a", "mod+shift+o");
    EXPECT_TRUE(s.shortcuts().empty()) << "no press behind it";

    s.press("a", "KeyO", true, true, false);
    // Half a second is within the one-second life of a press.
    s.f.system.sim_clock().advance(500ms);
    accept_page_shortcut(s.f.app, "a", "mod+shift+o");
    // Refused because the first report used up the press; that check comes before pacing.
    accept_page_shortcut(s.f.app, "a", "mod+shift+o");
    EXPECT_EQ(s.shortcuts(), std::vector<std::string>{"\"mod+shift+o\""}) << "once per press";

    // The press is real and belongs to "b", so the refusal comes from "a" being the active
    // service.
    s.press("b", "Digit1", true, false, false);
    accept_page_shortcut(s.f.app, "b", "mod+1");
    EXPECT_EQ(s.shortcuts().size(), 1u) << "a background service";

    // The matching press is there and "a" is in front, so what stops this report is the rule
    // against "mod+w" itself.
    s.press("a", "KeyW", true, false, false);
    accept_page_shortcut(s.f.app, "a", "mod+w");
    EXPECT_EQ(s.shortcuts().size(), 1u) << "put-away is the native path's alone";
}

TEST(AcceptPageShortcut, PageLevelActionsNeedNoPressButArePaced)
{
    ShortcutScene s;
    accept_page_shortcut(s.f.app, "a", "mod+r");
    // One millisecond short of the pacing limit, so the second report is dropped.
    s.f.system.sim_clock().advance(29ms);
    accept_page_shortcut(s.f.app, "a", "mod+r");
    EXPECT_EQ(s.shortcuts(), std::vector<std::string>{"\"mod+r\""});
    // Now 30 ms since the accepted report but 1 ms since the refused one; passing shows that a
    // refusal does not restart the wait.
    s.f.system.sim_clock().advance(1ms);
    accept_page_shortcut(s.f.app, "a", "mod+r");
    EXPECT_EQ(s.shortcuts().size(), 2u);

    ASSERT_TRUE(s.f.system.window("main")->minimize());
    // Long enough to rule out pacing as the reason for the refusal below.
    s.f.system.sim_clock().advance(1s);
    accept_page_shortcut(s.f.app, "a", "mod+[");
    EXPECT_EQ(s.shortcuts().size(), 2u) << "the window is not in front";
}

TEST(AcceptPageShortcut, ReleaseAlwaysPassesAndHoldOnlyForTheServiceInFront)
{
    ShortcutScene s;
    // Service "b" is in the background: its release goes through, its hold does not. The hold from
    // "a" follows at the same instant and still passes, as neither message is paced.
    accept_page_shortcut(s.f.app, "b", "mod+release");
    accept_page_shortcut(s.f.app, "b", "mod+hold");
    accept_page_shortcut(s.f.app, "a", "mod+hold");
    EXPECT_EQ(s.shortcuts(), (std::vector<std::string>{"\"mod+release\"", "\"mod+hold\""}));
}

TEST(AcceptPageShortcut, AServiceKeyGoesOutAsTheService)
{
    ShortcutScene s;
    // Pressed in "a", the service on screen, though the key belongs to "b": the record is matched
    // against the service that had the keyboard, not the one the key leads to.
    s.press("a", "Digit1", true, false, true);
    accept_page_shortcut(s.f.app, "a", "mod+alt+1");
    EXPECT_EQ(s.shortcuts(), std::vector<std::string>{"\"service:b\""});
}

} // namespace
} // namespace ombrix
