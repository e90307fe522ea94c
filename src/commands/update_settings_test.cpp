/*
 * Checks the merge rules directly on Settings values, then the whole update_settings command on
 * the shared fixture. The merge tests pass a stored and an incoming record and compare the result,
 * with no app involved. The command tests replace single areas with counters or fixed answers,
 * send JSON built from the defaults, and look at the stored state, the waiting saves and the
 * answer.
 */
#include "commands/update_settings.h"

#include "commands/commands_test_fixture.h"
#include "state/settings_value.h"

#include <gtest/gtest.h>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

// Defaults apart from the lock fields. A lock of nullopt means no password is set, which is what
// switches the tightening rules off.
Settings with_lock(std::optional<std::string> lock, std::uint32_t after = 0, bool session = false, bool hello = false)
{
    Settings s = settings_default();
    s.lock = std::move(lock);
    s.lock_after_minutes = after;
    s.lock_on_session_lock = session;
    s.lock_hello = hello;
    return s;
}

struct LockRuleCase {
    const char* name;
    Settings stored;
    // The new_ fields are what the chrome sends, the want_ fields what the merge must give back.
    std::uint32_t new_after;
    bool new_session;
    bool new_hello;
    HelloAvailability hello;
    std::uint32_t want_after;
    bool want_session;
    bool want_hello;
};

// The rows come in pairs, the same change with and without a password: with 10 minutes stored,
// sending 30 stays at 10 when locked and becomes 30 when unlocked. The Hello rows vary the
// availability too, which matters only for turning it on.
TEST(MergeSettings, ASetLockCanOnlyBeTightenedHere)
{
    using H = HelloAvailability;
    const LockRuleCase cases[] = {
        {"locked: turning the idle lock off keeps it", with_lock("v", 10), 0, false, false, H::unknown, 10, false, false},
        {"locked: lengthening keeps it", with_lock("v", 10), 30, false, false, H::unknown, 10, false, false},
        {"locked: shortening is taken", with_lock("v", 10), 5, false, false, H::unknown, 5, false, false},
        {"locked: the same time is taken", with_lock("v", 10), 10, false, false, H::unknown, 10, false, false},
        {"locked: turning it on is taken", with_lock("v", 0), 15, false, false, H::unknown, 15, false, false},
        {"unlocked: anything goes", with_lock(std::nullopt, 10), 0, false, false, H::unknown, 0, false, false},
        {"unlocked: lengthening", with_lock(std::nullopt, 10), 30, false, false, H::unknown, 30, false, false},
        {"locked: the session lock stays on", with_lock("v", 0, true), 0, false, false, H::unknown, 0, true, false},
        {"locked: the session lock can go on", with_lock("v", 0, false), 0, true, false, H::unknown, 0, true, false},
        {"unlocked: the session lock can go off", with_lock(std::nullopt, 0, true), 0, false, false, H::unknown, 0,
         false, false},
        {"hello on without a check of this run", with_lock(std::nullopt), 0, false, true, H::unknown, 0, false, false},
        {"hello on when not available", with_lock(std::nullopt), 0, false, true, H::not_available, 0, false, false},
        {"hello on when available", with_lock(std::nullopt), 0, false, true, H::available, 0, false, true},
        {"hello on with a password set", with_lock("v"), 0, false, true, H::available, 0, false, false},
        {"hello stays on", with_lock("v", 0, false, true), 0, false, true, H::not_available, 0, false, true},
        {"hello goes off", with_lock("v", 0, false, true), 0, false, false, H::available, 0, false, false},
    };
    for (const auto& c : cases) {
        // The incoming record is never given a lock here, so a rule that looked for the password
        // in it instead of in the stored record would fail the locked rows.
        Settings incoming = settings_default();
        incoming.lock_after_minutes = c.new_after;
        incoming.lock_on_session_lock = c.new_session;
        incoming.lock_hello = c.new_hello;
        Settings merged = merge_settings(c.stored, incoming, c.hello);
        EXPECT_EQ(merged.lock_after_minutes, c.want_after) << c.name;
        EXPECT_EQ(merged.lock_on_session_lock, c.want_session) << c.name;
        EXPECT_EQ(merged.lock_hello, c.want_hello) << c.name;
    }
}

// Gives the two records different values for the protected fields, so a field taken from the wrong
// side is noticed.
TEST(MergeSettings, FieldsWithCommandsOfTheirOwnStayAsStored)
{
    Settings stored = settings_default();
    stored.download_dir = "/home/u/Downloads";
    stored.lock = "verifier";
    stored.extensions_on = false;
    stored.extension_installs = {"abc"};
    stored.extra["future"] = 1;
    Extension e;
    e.id = "e1";
    e.folder = "e1";
    stored.extensions = {e};

    Settings incoming = settings_default();
    incoming.download_dir = "/tmp";
    // The placeholder that the command's answer shows instead of the verifier. The chrome sends it
    // back with the record, and it must not replace the real one.
    incoming.lock = "set";
    incoming.extensions_on = true;
    // Unknown keys are not merged: this one disappears and only the stored one remains.
    incoming.extra["other"] = 2;
    // An ordinary setting as the counter-check, so a merge that simply returned the stored record
    // would fail.
    incoming.theme = "dark";

    Settings merged = merge_settings(stored, incoming, HelloAvailability::available);
    EXPECT_EQ(merged.download_dir, stored.download_dir);
    EXPECT_EQ(merged.lock, stored.lock);
    EXPECT_EQ(merged.extensions, stored.extensions);
    EXPECT_EQ(merged.extension_installs, stored.extension_installs);
    EXPECT_FALSE(merged.extensions_on);
    EXPECT_EQ(merged.extra, stored.extra);
    EXPECT_EQ(merged.theme, "dark");
}

// With do-not-disturb equal on both sides the stored 1000 stays and the sent 5000 is ignored. Once
// the switch differs, the pause is dropped and neither number survives.
TEST(MergeSettings, APauseEndsWhenDoNotDisturbChanges)
{
    Settings stored = settings_default();
    stored.dnd_until = 1'000;
    Settings incoming = settings_default();
    incoming.dnd_until = 5'000;
    EXPECT_EQ(merge_settings(stored, incoming, HelloAvailability::unknown).dnd_until, std::optional<std::uint64_t>(1'000));
    incoming.dnd = true;
    EXPECT_EQ(merge_settings(stored, incoming, HelloAvailability::unknown).dnd_until, std::nullopt);
}

TEST(UpdateSettings, StoresRepairedSettingsAppliesThemAndHidesTheVerifier)
{
    AppState state;
    state.settings.lock = "verifier-secret";
    state.settings.notification_previews = true;
    CommandsFixture f(state);
    int prunes = 0;
    // Keeps both themes of each call, which also proves that the new and old settings are passed
    // in the right order.
    std::vector<std::pair<std::string, std::string>> applied; // (new theme, old theme)
    f.areas.prune_notifications = [&](App&) { ++prunes; };
    f.areas.apply_settings = [&](App&, const Settings& now, const Settings& before) {
        applied.emplace_back(now.theme, before.theme);
    };

    auto incoming = settings_to_value(settings_default()).value();
    incoming["theme"] = "dark";
    // A width the repair does not accept. The test asks only that it is not stored as 5, so the
    // repaired value can change freely.
    incoming["sidebarWidth"] = 5;
    // Goes from on in the stored state to off, the one change that prunes the notifications.
    incoming["notificationPreviews"] = false;
    incoming["lock"] = "set";
    json::Value args = json::Value::object();
    args["settings"] = incoming;
    auto answer = f.call("update_settings", json::to_text(args));
    ASSERT_TRUE(answer.has_value()) << answer.error();

    Settings stored = f.state().settings;
    EXPECT_EQ(stored.theme, "dark");
    EXPECT_NE(stored.sidebar_width, 5u);
    EXPECT_EQ(stored.lock, std::optional<std::string>("verifier-secret"));
    EXPECT_EQ(f.saves->waiting(), 1u);
    EXPECT_EQ(prunes, 1);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], (std::pair<std::string, std::string>{"dark", "system"}));

    auto answered = json::parse(*answer).value();
    // The answer reports that a lock is set without giving out the verifier.
    EXPECT_EQ(answered["lock"], "set");
    EXPECT_EQ(answered["theme"], "dark");
    // The answer carries the repaired width, so the chrome learns what was really stored.
    EXPECT_EQ(answered["sidebarWidth"], stored.sidebar_width);
}

// Sends the defaults to an app that holds the defaults: previews do not change, so nothing is
// pruned.
TEST(UpdateSettings, PrunesOnlyWhenPreviewsGoOff)
{
    CommandsFixture f;
    int prunes = 0;
    f.areas.prune_notifications = [&](App&) { ++prunes; };
    json::Value args = json::Value::object();
    args["settings"] = settings_to_value(settings_default()).value();
    ASSERT_TRUE(f.call("update_settings", json::to_text(args)).has_value());
    EXPECT_EQ(prunes, 0);
}

TEST(UpdateSettings, TheLockRulesUseTheHelloAvailabilityOfThisRun)
{
    CommandsFixture f;
    // Replaces the fixture's answer; with no password stored, availability decides whether Hello
    // can be turned on.
    f.areas.hello_availability = [](App&) { return HelloAvailability::available; };
    json::Value args = json::Value::object();
    args["settings"] = settings_to_value(settings_default()).value();
    args["settings"]["lockHello"] = true;
    ASSERT_TRUE(f.call("update_settings", json::to_text(args)).has_value());
    // Shows that the command passes the area's answer on to the merge, since any other
    // availability would leave this off.
    EXPECT_TRUE(f.state().settings.lock_hello);
}

} // namespace
} // namespace ombrix::commands
