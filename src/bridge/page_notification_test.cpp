/*
 * Sends notifications through show_page_notification on a simulated clock and desktop, then
 * compares the toasts shown with the notifications recorded. Time moves only when a test advances
 * the clock, so pace and grace periods can be checked to the millisecond. The table tests build a
 * fresh fixture for each case, because a second notification of the same service at the same
 * instant would be held. The burst test also involves a real background thread and has to run the
 * main loop for it.
 */
#include "bridge/page_notification.h"

#include "bridge/bridge_test_fixture.h"
#include "bridge/posted_toasts.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::BridgeFixture;
using testing::test_service;

// No service is made active, so by default no notification counts as being on screen.
AppState mail_state()
{
    AppState state;
    state.services = {test_service("mail", "Mail"), test_service("chat", "Chat")};
    return state;
}

// The sim clock starts on Thursday 2026-01-01 00:00 UTC; quiet hours read it in UTC here.
class PageNotifications : public ::testing::Test {
protected:
    // Quiet hours go through localtime_r, so the zone must be fixed and applied with tzset before
    // a test runs. The posted toasts outlive a single fixture and are therefore forgotten before
    // and after each test.
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        posted_toasts().forget_all();
    }
    void TearDown() override { posted_toasts().forget_all(); }

    void notify(NotificationRequest r) { show_page_notification(f.app, r); }
    std::vector<platform::Toast> toasts() { return f.system.sim_toasts().shown_ever(); }
    std::vector<RecentNotification> recent()
    {
        auto guard = f.shared->lock();
        // Returns a copy, so the tests can look through the entries after the lock is released.
        return {f.shared->recent_notifications.begin(), f.shared->recent_notifications.end()};
    }

    BridgeFixture f{mail_state()};
};

// Leaves from_page true and sets no host, tag or page number; tests add what they need.
NotificationRequest mail(std::string title, std::string body = "body")
{
    return NotificationRequest{.service_id = "mail", .title = std::move(title), .body = std::move(body)};
}

struct TextCase {
    const char* what;
    std::function<void(Shared&)> setup;
    NotificationRequest request;
    std::string title;
    std::string body;
    bool silent;
    bool header;
};

// Hiding the text replaces title and body together and also drops the header, while the sound
// rules change nothing but the silent flag. An untitled notification falls back to the service's
// name, with the host behind it for a foreign frame.
TEST_F(PageNotifications, ComposeTheToastText)
{
    auto foreign = mail("Hello");
    foreign.host = "ads.example.net";
    auto foreign_untitled = mail("");
    foreign_untitled.host = "ads.example.net";
    auto asked_silent = mail("Hi");
    asked_silent.silent = true;
    const TextCase cases[] = {
        {"plain", [](Shared&) {}, mail("Hi", "there"), "Hi", "there", false, true},
        {"empty title", [](Shared&) {}, mail("", "there"), "Mail", "there", false, true},
        {"previews off", [](Shared& s) { s.state.settings.notification_previews = false; }, mail("Hi"), "Mail",
         "New notification", false, false},
        {"hidden texts", [](Shared& s) { s.state.services[0].hide_text = true; }, mail("Hi"), "Mail",
         "New notification", false, false},
        {"foreign frame", [](Shared&) {}, foreign, "Mail \u00b7 ads.example.net \u00b7 Hello", "body", false, true},
        {"foreign frame without title", [](Shared&) {}, foreign_untitled, "Mail \u00b7 ads.example.net", "body",
         false, true},
        {"muted service", [](Shared& s) { s.state.services[0].muted = true; }, mail("Hi"), "Hi", "body", true, true},
        {"all muted", [](Shared& s) { s.state.settings.mute_all = true; }, mail("Hi"), "Hi", "body", true, true},
        {"sound off", [](Shared& s) { s.state.settings.notification_sound = false; }, mail("Hi"), "Hi", "body", true,
         true},
        {"the page asks for silence", [](Shared&) {}, asked_silent, "Hi", "body", true, true},
        {"the page plays audio", [](Shared& s) { s.runtime("mail").audio = true; }, mail("Hi"), "Hi", "body", true,
         true},
    };
    for (const auto& c : cases) {
        BridgeFixture g{mail_state()};
        c.setup(*g.shared);
        show_page_notification(g.app, c.request);
        auto shown = g.system.sim_toasts().shown_ever();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].title, c.title) << c.what;
        EXPECT_EQ(shown[0].body, c.body) << c.what;
        EXPECT_EQ(shown[0].silent, c.silent) << c.what;
        EXPECT_EQ(shown[0].header.has_value(), c.header) << c.what;
    }
}

TEST_F(PageNotifications, AudioThatStoppedWithinTwoSecondsStillSilences)
{
    f.shared->runtime("mail").audio_changed_time = f.now();
    // 1.9 s after the audio changed is still inside the two seconds of grace, so the first toast
    // is silent.
    f.system.sim_clock().advance(1900ms);
    notify(mail("one"));
    f.system.sim_clock().advance(1100ms); // 3 s after the audio stopped, past the pace too
    notify(mail("two"));
    auto shown = toasts();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].silent);
    EXPECT_FALSE(shown[1].silent);
}

struct QuietCase {
    const char* what;
    std::function<void(Settings&)> setup;
    bool quiet;
};

TEST_F(PageNotifications, QuietRulesKeepTheToastButRecordItSilenced)
{
    auto quiet = [](std::uint16_t from, std::uint16_t to, std::uint8_t days) {
        return [=](Settings& s) { s.quiet_hours = QuietHours{from, to, days}; };
    };
    // The instant at which the simulated clock starts, so the two pause cases lie one minute after
    // it and one millisecond before it.
    const std::uint64_t new_year_ms = 1'767'225'600'000;
    // Days are bits with Monday as bit 0, and a span past midnight belongs to the day it starts
    // on. At Thursday 00:00, 1320 to 420 (22:00 to 07:00) with bit 2 is quiet, because Wednesday's
    // span is still running; with bit 3 it is not, because Thursday's starts only at 22:00.
    const QuietCase cases[] = {
        {"nothing set", [](Settings&) {}, false},
        {"past midnight, Wednesday's span", quiet(1320, 420, 1 << 2), true},
        {"past midnight, only Thursday", quiet(1320, 420, 1 << 3), false},
        {"from equals to", quiet(600, 600, 0x7F), false},
        {"no days", quiet(0, 1439, 0), false},
        {"a minute out of range", quiet(0, 1440, 0x7F), false},
        {"inside one day", quiet(0, 60, 1 << 3), true},
        {"do not disturb", [](Settings& s) { s.dnd = true; }, true},
        {"a pause ahead", [=](Settings& s) { s.dnd_until = new_year_ms + 60'000; }, true},
        {"a pause past", [=](Settings& s) { s.dnd_until = new_year_ms - 1; }, false},
    };
    for (const auto& c : cases) {
        BridgeFixture g{mail_state()};
        c.setup(g.shared->state.settings);
        show_page_notification(g.app, mail("Hi"));
        EXPECT_EQ(g.system.sim_toasts().shown_ever().size(), c.quiet ? 0u : 1u) << c.what;
        // Recorded in either case; only the silenced flag and the missing toast tell the quiet
        // ones apart.
        ASSERT_EQ(g.shared->recent_notifications.size(), 1u) << c.what;
        EXPECT_EQ(g.shared->recent_notifications[0].silenced, c.quiet) << c.what;
    }
}

// "one" at 0 s is kept and "two" at 0.5 s is dropped. Both tagged ones at 0.5 s are kept, and the
// second counts from them: "dropped" at 1.499 s is too early, "four" at 1.5 s is exactly on time.
TEST_F(PageNotifications, QuietOnesWithoutTagAreKeptOnceASecond)
{
    f.shared->state.settings.dnd = true;
    notify(mail("one"));
    f.system.sim_clock().advance(500ms);
    notify(mail("two"));
    auto tagged = mail("three");
    tagged.tag = "t";
    notify(tagged);
    tagged.tag = "u";
    notify(tagged);
    // Tagged ones restart the second too.
    f.system.sim_clock().advance(999ms);
    notify(mail("dropped"));
    f.system.sim_clock().advance(1ms);
    notify(mail("four"));
    std::vector<std::string> titles;
    for (const auto& e : recent())
        titles.push_back(e.title);
    // "three" appears twice because the same request was sent with two different tags.
    EXPECT_EQ(titles, (std::vector<std::string>{"one", "three", "three", "four"}));
}

TEST_F(PageNotifications, SwitchedOffOrMissingLeavesNoTrace)
{
    const std::function<void(Shared&)> setups[] = {
        [](Shared& s) { s.state.settings.notifications = false; },
        [](Shared& s) { s.state.services[0].notifications = false; },
        [](Shared& s) { s.state.services.erase(s.state.services.begin()); },
    };
    for (const auto& setup : setups) {
        BridgeFixture g{mail_state()};
        setup(*g.shared);
        show_page_notification(g.app, mail("Hi"));
        // Switches and a missing service stop the notification before it is recorded, unlike the
        // quiet rules, which still leave an entry.
        EXPECT_TRUE(g.system.sim_toasts().shown_ever().empty());
        EXPECT_TRUE(g.shared->recent_notifications.empty());
    }
}

TEST_F(PageNotifications, ThePageInFrontKeepsOnlyItsCode)
{
    f.shared->state.active_service = "mail";
    // Being the active service is not enough: the window must also be in front for the
    // notification to be kept back.
    ASSERT_TRUE(f.system.window("main")->set_focus().has_value());
    notify(mail("Sign in", "Your code is 482913"));
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(recent().empty());
    // The code is taken from the notification's text although no toast and no entry come of it.
    ASSERT_TRUE(f.shared->live_code);
    EXPECT_EQ(f.shared->live_code->code, "482913");

    // Another service's page, or the app's own notification, is shown; the page's kept one still started
    // its second of pace.
    notify(NotificationRequest{.service_id = "chat", .title = "Hi", .body = ""});
    // Without this second the download notice would be held, since it belongs to the same service
    // as the sign-in notification.
    f.system.sim_clock().advance(1s);
    notify(NotificationRequest{.service_id = "mail", .title = "Download complete", .body = "a.pdf", .from_page = false});
    EXPECT_EQ(toasts().size(), 2u);
}

// The clock stands still while all four arrive, so everything after "first" falls inside its
// second. "held" is stored, "older" loses because 9 is one behind 10, and "foreign" loses because
// the one waiting comes from the service's own site.
TEST_F(PageNotifications, ABurstIsHeldAndTheTooLateAreDropped)
{
    notify(mail("first"));
    // Inside the second: held, not shown; an older page number than the held one is dropped.
    auto held = mail("held");
    held.page_number = 10;
    notify(held);
    auto older = mail("older");
    older.page_number = 9;
    notify(older);
    auto foreign = mail("foreign");
    foreign.host = "ads.example.net";
    notify(foreign);
    ASSERT_EQ(toasts().size(), 1u);
    {
        // The lock is given up at the end of this block; the held notification's thread needs it
        // once it wakes.
        auto guard = f.shared->lock();
        auto& record = f.shared->runtime("mail");
        ASSERT_TRUE(record.held_notification);
        EXPECT_EQ(record.held_notification->title, "held");
    }
    // The held one shows when the second is over; its thread asks the main thread (this one) about the
    // window, so the loop runs while it is waited for.
    ASSERT_TRUE(f.system.sim_clock().wait_for_sleepers(1));
    // Advanced only once the thread is known to be asleep. Otherwise it could start its sleep
    // after the clock had moved and wait for a second that never comes.
    f.system.sim_clock().advance(1s);
    // Just joining the thread would deadlock: it waits for an answer from the loop that this
    // thread runs.
    while (background_threads_running() > 0) {
        f.system.sim_loop().run_pending();
        std::this_thread::yield();
    }
    auto shown = toasts();
    ASSERT_EQ(shown.size(), 2u);
    // The stored one is shown with its own title, and neither of the two dropped ones follows it.
    EXPECT_EQ(shown[1].title, "held");
}

} // namespace
} // namespace ombrix
