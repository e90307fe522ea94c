/*
 * Drives the lock commands against a simulated system and checks their answers, the stored state,
 * the events and the log. A test builds a LockWorld from a state: with a password it starts
 * locked, unless the test asks for it unlocked. Locking goes on in background threads and on the
 * event loop, so tests call finish() or settle() before they look at events, windows or focus.
 * Time moves only when a test advances the simulated clock, which makes the waits exact.
 */
#include "commands/commands_test_fixture.h"

#include "base/time.h"
#include "lock/hello.h"
#include "lock/lock_settings.h"
#include "lock/lock_verifier.h"
#include "lock/locking.h"
#include "platform/user_consent.h"
#include "services/housekeeping.h"
#include "shell/background_thread.h"

#include <nlohmann/json.hpp>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace ombrix::commands::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Several tests send variants of this text, with another case or a trailing space, so changing it
// means changing them too.
constexpr std::string_view PASSWORD = "correct horse";
constexpr std::string_view SALT = "1b4e28ba-2fa1-4d2c-883f-0016d3cca427";

// The fixed salt gives the same verifier on each call, so comparing the stored lock with
// verifier() tells whether it was left alone. It is kept after the first call, so the hash is
// computed once.
std::string verifier()
{
    static const std::string v = lock::hash_lock_password(SALT, PASSWORD);
    return v;
}

// A state with the password set: the app starts locked (LockWorld's `unlocked` opens it first).
AppState with_password()
{
    AppState state;
    state.settings.lock = verifier();
    return state;
}

// The process log; tests compare what was added.
std::vector<std::string> log_lines()
{
    std::ifstream in(test_log_folder() / "ombrix.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Only lines from index `from` on are counted, because all tests share one process log. The
// message must follow " ms " directly and end the line, so "locked" does not match a line ending
// in " ms unlocked".
std::size_t lines_saying(const std::vector<std::string>& lines, std::size_t from, std::string_view msg)
{
    std::size_t n = 0;
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].ends_with(" ms " + std::string(msg)))
            ++n;
    return n;
}

std::string args(const json& j)
{
    return j.dump();
}

// A refusal is recorded as a failure and gives a null json; reading a field from it with at() then
// throws, so the test does not go on with made-up settings.
json settings_of(const Answer& answer)
{
    EXPECT_TRUE(answer.has_value()) << answer.error();
    return answer ? json::parse(*answer) : json();
}

class LockWorld : public CommandsFixture {
public:
    explicit LockWorld(AppState state, bool unlocked = false) : CommandsFixture(std::move(state))
    {
        if (unlocked) {
            // Opens the lock directly, without the unlock command, so no event, log line or
            // counter change comes from the setup. The pending focus is cleared as well, so a test
            // that later finds it set knows its own lock did that.
            auto guard = shared->lock();
            shared->locked = false;
            shared->housekeeping.chrome_focus_pending = false;
        }
    }
    ~LockWorld()
    {
        // The lock's own steps may still be on a thread that reaches the application.
        finish();
    }

    void finish()
    {
        // Background threads may post work to the event loop and wait for it, so the loop has to
        // be run while they are counted down; merely waiting could block both sides. After 20 s
        // the waiting ends without a failure, and the checks that follow show what is missing.
        auto give_up = std::chrono::steady_clock::now() + 20s;
        while (background_threads_running() > 0 && std::chrono::steady_clock::now() < give_up)
            if (system.sim_loop().run_pending() == 0)
                std::this_thread::yield();
        // The last thread may have posted work just before it ended, so the loop is run once more.
        settle();
    }

    bool locked()
    {
        auto guard = shared->lock();
        return shared->locked;
    }

    std::vector<std::string> lock_events()
    {
        std::vector<std::string> out;
        for (const auto& e : events("lock"))
            out.push_back(e.payload);
        return out;
    }

    platform::sim::SimUserConsent& consent() { return system.sim_user_consent(); }
};

// --- the setters

TEST(LockSetters, PasswordLengthCountsCharactersAndNullClears)
{
    struct Case {
        const char* name;
        json password;
        std::optional<std::string_view> refusal;
    };
    // Length is counted in characters, not in UTF-8 bytes. The four umlauts and sharp s take 8
    // bytes and pass as 4 characters; the two emoji and one umlaut take 4 + 4 + 2 = 10 bytes but
    // are refused as 3 characters. Null is no short password but the request to remove the lock,
    // while an empty string is refused.
    const Case cases[] = {
        {"4 ASCII characters", "abcd", std::nullopt},
        {"4 characters outside ASCII", "\u00e4\u00f6\u00fc\u00df", std::nullopt},
        {"3 characters of many bytes", "\U0001F512\U0001F511\u00e4", "Use at least 4 characters"},
        {"3 ASCII characters", "abc", "Use at least 4 characters"},
        {"empty", "", "Use at least 4 characters"},
        {"null clears", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LockWorld w(with_password(), true);
        auto answer = w.call("set_lock", args({{"password", c.password}, {"current", PASSWORD}}));
        auto stored = w.state().settings.lock;
        if (c.refusal) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), *c.refusal);
            // A refused password leaves the old verifier in place, so the user is not left without
            // a lock or with a half-made change.
            EXPECT_EQ(stored, verifier());
            continue;
        }
        auto s = settings_of(answer);
        if (c.password.is_null()) {
            EXPECT_EQ(stored, std::nullopt);
            EXPECT_TRUE(s.at("lock").is_null());
        } else {
            ASSERT_TRUE(stored);
            EXPECT_TRUE(lock::check_lock_password(*stored, c.password.get<std::string>()));
            EXPECT_NE(*stored, verifier());
            EXPECT_EQ(s.at("lock"), "set");
            // The settings sent to the chrome say only "set"; the verifier must not appear
            // anywhere in the answer text.
            EXPECT_EQ(answer->find(*stored), std::string::npos);
        }
        EXPECT_EQ(w.title_refreshes, 1);
        EXPECT_FALSE(w.locked()) << "setting a password does not lock";
    }
}

TEST(LockSetters, AFirstPasswordTurnsTheSessionLockOnAndForgetsTheRestoreNote)
{
    struct Case {
        const char* name;
        bool had_lock;
        json password;
        bool session_then;
        bool note_then;
    };
    // The session switch starts off in each row, so only the step from no lock to a lock turns it
    // on; replacing a password keeps the user's choice. Setting a password drops the restore note
    // in both cases, and clearing the lock keeps it.
    const Case cases[] = {
        {"first password", false, "abcd", true, false},
        {"replacing", true, "abcd", false, false},
        {"clearing", true, nullptr, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        if (c.had_lock)
            state.settings.lock = verifier();
        state.settings.lock_on_session_lock = false;
        state.restored_from = "ombrix-backup-2026-01-01.json";
        LockWorld w(std::move(state), true);
        auto s = settings_of(w.call("set_lock", args({{"password", c.password}, {"current", PASSWORD}})));
        EXPECT_EQ(s.at("lockOnSessionLock"), c.session_then);
        auto after = w.state();
        EXPECT_EQ(after.settings.lock_on_session_lock, c.session_then);
        EXPECT_EQ(after.restored_from.has_value(), c.note_then);
    }
}

TEST(LockSetters, WithoutALockAnyCurrentDoesAndNothingIsCounted)
{
    struct Case {
        const char* command;
        json args;
    };
    // With no lock there is nothing to compare with, so a wrong, null or absent current is
    // accepted alike. No unlock is needed either: a state without a password starts open.
    const Case cases[] = {
        {"set_lock", {{"password", "abcd"}, {"current", "whatever"}}},
        {"set_lock_after", {{"minutes", 90}, {"current", nullptr}}},
        {"set_lock_after", {{"minutes", 0}}},
        {"set_lock_session_off", {{"current", "x"}}},
        {"set_lock_hello", {{"current", "y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        AppState state;
        state.settings.lock_on_session_lock = true;
        state.settings.lock_after_minutes = 5;
        LockWorld w(std::move(state));
        // Needed for the set_lock_hello row, which is refused while Windows Hello is not
        // available.
        w.consent().set_availability(platform::ConsentAvailability::available);
        auto s = settings_of(w.call(c.command, args(c.args)));
        auto after = w.state();
        EXPECT_EQ(after.unlock_fails, 0u);
        EXPECT_EQ(after.unlock_after, std::nullopt);
        if (c.args.contains("minutes")) {
            // Minutes are capped at 60 rather than refused: 90 is stored as 60, and 0 stays 0.
            EXPECT_EQ(after.settings.lock_after_minutes, std::min(c.args.at("minutes").get<std::uint32_t>(), 60u));
        }
        EXPECT_EQ(s.at("lockAfterMinutes"), after.settings.lock_after_minutes);
    }
}

TEST(LockSetters, AWrongCurrentIsCountedAndTheSettingsStay)
{
    struct Case {
        const char* command;
        json args;
    };
    // The comparison is exact: a capital letter or a trailing space is a wrong password. A null or
    // absent current counts as wrong too once a lock is set, even when the request is to remove
    // the lock.
    const Case cases[] = {
        {"set_lock", {{"password", "abcd"}, {"current", "wrong"}}},
        {"set_lock", {{"password", nullptr}}},
        {"set_lock_after", {{"minutes", 0}, {"current", "Correct horse"}}},
        {"set_lock_session_off", {{"current", nullptr}}},
        {"set_lock_hello", {{"current", "correct horse "}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + std::string(" ") + c.args.dump());
        AppState state = with_password();
        state.settings.lock_on_session_lock = true;
        state.settings.lock_after_minutes = 5;
        LockWorld w(std::move(state), true);
        w.consent().set_availability(platform::ConsentAvailability::available);
        auto before = w.state().settings;
        // The world is unlocked and Windows Hello is available, so the wrong current is the only
        // reason left for a refusal.
        auto answer = w.call(c.command, args(c.args));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "That isn\u2019t the current password");
        auto after = w.state();
        EXPECT_EQ(after.settings, before);
        // A wrong current in a setter feeds the same counter as a wrong password at the lock
        // screen, so the setters offer no way around the wait.
        EXPECT_EQ(after.unlock_fails, 1u);
    }
}

TEST(LockSetters, ARightCurrentChangesTheSettingAndClearsTheCounters)
{
    struct Case {
        const char* command;
        json args;
    };
    const Case cases[] = {
        {"set_lock_after", {{"minutes", 90}, {"current", PASSWORD}}},
        {"set_lock_session_off", {{"current", PASSWORD}}},
        {"set_lock_hello", {{"current", PASSWORD}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        AppState state = with_password();
        state.settings.lock_on_session_lock = true;
        state.settings.lock_after_minutes = 5;
        // Three failures from before, so the zero below shows that a right current resets the
        // counter.
        state.unlock_fails = 3;
        LockWorld w(std::move(state), true);
        w.consent().set_availability(platform::ConsentAvailability::available);
        auto s = settings_of(w.call(c.command, args(c.args)));
        auto after = w.state();
        EXPECT_EQ(after.unlock_fails, 0u);
        EXPECT_EQ(after.settings.lock, verifier());
        EXPECT_EQ(s.at("lock"), "set");
        const std::string_view command = c.command;
        // Each command may change only its own field: set_lock_after turns 5 into 60 (90 capped),
        // set_lock_session_off clears the session switch and set_lock_hello sets its switch, while
        // the other two fields keep their values.
        EXPECT_EQ(after.settings.lock_after_minutes, command == "set_lock_after" ? 60u : 5u);
        EXPECT_EQ(after.settings.lock_on_session_lock, command != "set_lock_session_off");
        EXPECT_EQ(after.settings.lock_hello, command == "set_lock_hello");
    }
}

TEST(LockSetters, WhileLockedTheLengthAndHelloSentencesComeBeforeUnlockFirst)
{
    struct Case {
        const char* command;
        json args;
        bool hello;
        std::string_view refusal;
    };
    // Each row gives the right current, so no refusal comes from it. The first row breaks two
    // rules at once, and the length sentence wins over the locked one. The two set_lock_hello rows
    // differ only in availability: without it that sentence comes first, with it the locked one
    // remains.
    const Case cases[] = {
        {"set_lock", {{"password", "ab"}, {"current", PASSWORD}}, false, "Use at least 4 characters"},
        {"set_lock", {{"password", "abcd"}, {"current", PASSWORD}}, false, "Unlock Ombrix first"},
        {"set_lock", {{"password", nullptr}, {"current", PASSWORD}}, false, "Unlock Ombrix first"},
        {"set_lock_hello", {{"current", PASSWORD}}, false, "Windows Hello isn\u2019t set up on this computer"},
        {"set_lock_hello", {{"current", PASSWORD}}, true, "Unlock Ombrix first"},
        {"set_lock_after", {{"minutes", 0}, {"current", PASSWORD}}, false, "Unlock Ombrix first"},
        {"set_lock_session_off", {{"current", PASSWORD}}, false, "Unlock Ombrix first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + std::string(" ") + c.args.dump());
        LockWorld w(with_password());
        ASSERT_TRUE(w.locked());
        if (c.hello)
            w.consent().set_availability(platform::ConsentAvailability::available);
        auto answer = w.call(c.command, args(c.args));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.refusal);
        // A refusal for being locked does not count as a try.
        EXPECT_EQ(w.state().unlock_fails, 0u);
    }
}

TEST(LockSetters, TwoAtOnceWithTheSameCurrentOneWinsTheOtherIsToldToTryAgain)
{
    LockWorld w(with_password(), true);
    // Both checks pass before either commits: each call's first blocking job (its check) waits for the other's.
    std::barrier both_checked(2);
    // Each thread has its own counter, so "first job" means the first of that call. Only that job
    // waits at the barrier; later ones, such as hashing the new password, run through without
    // waiting for the other call.
    thread_local int jobs = 0;
    lock::RunBlocking run = [&](const std::function<void()>& job) -> std::expected<void, std::string> {
        job();
        if (++jobs == 1)
            both_checked.arrive_and_wait();
        return {};
    };
    // Calls the lock function directly instead of the command, because the command would use the
    // process's own pool and not `run`.
    auto call = [&](std::string password) {
        return std::async(std::launch::async, [&, password] {
            // Set back to zero here because the thread may have been used before.
            jobs = 0;
            return lock::set_lock(w.app, password, std::string(PASSWORD), run);
        });
    };
    auto first = call("first password");
    auto second = call("second password");
    auto a = first.get();
    auto b = second.get();
    // Exactly one call may succeed. Both proved the same old password, but the second to commit
    // finds another lock than the one it checked and must not overwrite it.
    ASSERT_NE(a.has_value(), b.has_value());
    const auto& refused = a ? b : a;
    EXPECT_EQ(refused.error(), "The app lock changed meanwhile. Try again");
    auto stored = w.state().settings.lock;
    ASSERT_TRUE(stored);
    EXPECT_TRUE(lock::check_lock_password(*stored, a ? "first password" : "second password"));
}

// --- unlocking and the throttle

TEST(Unlock, FiveWrongPasswordsStartAWaitThatARefusalDoesNotLengthen)
{
    LockWorld w(with_password());
    // A wrong password is answered with false, not with a refusal; only the running wait is a
    // refusal. The fifth failure starts the wait, so all five still get false.
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        auto answer = w.call("unlock", args({{"password", "nope"}}));
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, "false");
    }
    auto refused = w.call("unlock", args({{"password", PASSWORD}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Too many tries. Try again in 30 s");
    // After 12 of the 30 seconds, 18 remain. The refused tries neither restart the wait nor count,
    // so the counter stays at 5, and the right password is not let through early.
    w.system.sim_clock().advance(12s);
    refused = w.call("unlock", args({{"password", PASSWORD}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Too many tries. Try again in 18 s");
    EXPECT_EQ(w.state().unlock_fails, 5u);
    EXPECT_TRUE(w.locked());

    // 12 + 18 = 30 s have passed, so one try is checked again. It is the sixth failure, and it
    // starts a wait twice as long, 60 s.
    w.system.sim_clock().advance(18s);
    auto wrong = w.call("unlock", args({{"password", "nope"}}));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(*wrong, "false");
    refused = w.call("unlock", args({{"password", PASSWORD}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Too many tries. Try again in 60 s");

    w.system.sim_clock().advance(60s);
    auto right = w.call("unlock", args({{"password", PASSWORD}}));
    ASSERT_TRUE(right);
    EXPECT_EQ(*right, "true");
    EXPECT_FALSE(w.locked());
    auto after = w.state();
    EXPECT_EQ(after.unlock_fails, 0u);
    EXPECT_EQ(after.unlock_after, std::nullopt);
    w.settle();
    // The failures and refusals sent no event; the one unlock is all the chrome hears.
    EXPECT_EQ(w.lock_events(), std::vector<std::string>{R"({"on":false,"byHand":false})"});
}

TEST(Unlock, AWaitStoredBeforeARestartStillHoldsAndIsNeverShownLongerThanFiveMinutes)
{
    struct Case {
        const char* name;
        std::int64_t ahead_s;
        std::string refusal;
    };
    // The end of the wait is stored as a wall clock time, so it survives a restart: 200 s ahead
    // gives 200 s. If the clock was set back, that end can lie far in the future; 3600 s ahead is
    // cut to 300 s, so the user is not shut out for an hour.
    const Case cases[] = {
        {"restarted during a 240 s wait", 200, "Too many tries. Try again in 200 s"},
        {"the clock set back an hour", 3600, "Too many tries. Try again in 300 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exists only to read the simulated clock's starting time before the LockWorld is built.
        // This relies on each simulated system starting at the same time.
        platform::sim::SimSystem probe(std::unexpected(std::string("none")));
        AppState state = with_password();
        state.unlock_fails = 8;
        state.unlock_after = unix_seconds(probe.clock()) + c.ahead_s;
        LockWorld w(std::move(state));
        auto answer = w.call("unlock", args({{"password", PASSWORD}}));
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), c.refusal);
        EXPECT_EQ(w.state().unlock_fails, 8u);
        EXPECT_TRUE(w.locked());
    }
}

// With the lock already open the password is not compared, so even a wrong one answers true. It
// must not count as a failure or send a second unlock event.
TEST(Unlock, WhileNotLockedAnswersTrueAndCountsNothing)
{
    LockWorld w(with_password(), true);
    auto answer = w.call("unlock", args({{"password", "anything"}}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "true");
    EXPECT_EQ(w.state().unlock_fails, 0u);
    w.settle();
    EXPECT_TRUE(w.lock_events().empty());
}

// --- locking

TEST(Locking, LockAppWithoutAPasswordDoesNothing)
{
    LockWorld w(AppState{});
    auto answer = w.call("lock_app");
    ASSERT_TRUE(answer);
    // The answer is null whether or not anything was locked, so the caller has to ask is_locked to
    // know.
    EXPECT_EQ(*answer, "null");
    w.finish();
    EXPECT_EQ(*w.call("is_locked"), "false");
    EXPECT_TRUE(w.lock_events().empty());
}

TEST(Locking, TwiceLocksOnceWithOneEventAndOneLogLine)
{
    LockWorld w(with_password(), true);
    auto from = log_lines().size();
    // The second call comes before the first one's background work has been waited for, so the
    // repeat has to be recognised by the locked state and not by finished work.
    EXPECT_EQ(*w.call("lock_app"), "null");
    EXPECT_EQ(*w.call("lock_app"), "null");
    w.finish();
    EXPECT_EQ(*w.call("is_locked"), "true");
    EXPECT_EQ(w.lock_events(), std::vector<std::string>{R"({"on":true,"byHand":true})"});
    EXPECT_EQ(lines_saying(log_lines(), from, "locked"), 1u);
    // While locked, the taskbar must not show the window's live preview, which would give away the
    // page contents; unlocking brings it back.
    EXPECT_TRUE(w.system.sim_taskbar().live_preview_hidden("main"));

    EXPECT_EQ(*w.call("unlock", args({{"password", PASSWORD}})), "true");
    w.settle();
    EXPECT_FALSE(w.system.sim_taskbar().live_preview_hidden("main"));
    EXPECT_EQ(lines_saying(log_lines(), from, "unlocked"), 1u);
}

TEST(Locking, PopupWindowsOfPagesAndExtensionsClose)
{
    LockWorld w(with_password(), true);
    // One label of each kind, from a page and from an extension. Both are entered in popup_windows
    // below, as open popups are; the window "other" has neither such a label nor an entry and has
    // to stay.
    const std::string labels[] = {"popup-a-1", "extpop-a-0b1e8f7c-3f35-4b4a-9d39-2a8e63a1c9f0"};
    for (const auto& label : labels) {
        ASSERT_TRUE(w.system.create_window({.label = label, .title = "popup"}));
        // The guard ends with each round of the loop, so it is no longer held when the lock is
        // taken by lock_now.
        auto guard = w.shared->lock();
        w.shared->popup_windows.insert(label);
    }
    ASSERT_TRUE(w.system.create_window({.label = "other", .title = "not a popup"}));
    lock_now(w.app, false);
    w.finish();
    for (const auto& label : labels)
        EXPECT_EQ(w.system.window(label), nullptr) << label;
    EXPECT_NE(w.system.window("other"), nullptr);
    EXPECT_EQ(w.lock_events(), std::vector<std::string>{R"({"on":true,"byHand":false})"});
}

// Focus moves to the chrome so that typing does not go on into a page behind the lock. A minimised
// window cannot take it, so the wish is kept in chrome_focus_pending until the window returns.
TEST(Locking, TheChromeTakesTheFocusNowOrWhenTheMinimisedWindowComesBack)
{
    for (bool minimised : {false, true}) {
        SCOPED_TRACE(minimised ? "minimised" : "on screen");
        LockWorld w(with_password(), true);
        auto main = w.system.sim_window("main");
        auto chrome = w.system.sim_webview("chrome");
        ASSERT_TRUE(main && chrome);
        if (minimised) {
            ASSERT_TRUE(main->minimize());
        }
        lock_now(w.app, true);
        w.finish();
        EXPECT_EQ(chrome->focused(), !minimised);
        auto guard = w.shared->lock();
        EXPECT_EQ(w.shared->housekeeping.chrome_focus_pending, minimised);
    }
}

TEST(Locking, TheSessionLockLocksOnlyWithItsSwitchAndAPassword)
{
    struct Case {
        bool password;
        bool session_switch;
        bool locks;
    };
    // All four combinations: the lock follows only when both the password and the switch are
    // there. The switch alone does nothing, since without a password there would be no way to
    // unlock.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.password) + std::to_string(c.session_switch));
        AppState state;
        if (c.password)
            state.settings.lock = verifier();
        state.settings.lock_on_session_lock = c.session_switch;
        LockWorld w(std::move(state), true);
        on_session_lock(w.app);
        w.finish();
        EXPECT_EQ(w.locked(), c.locks);
        // A lock caused by the Windows session is not one made by hand, so byHand is false.
        EXPECT_EQ(w.lock_events(), c.locks ? std::vector<std::string>{R"({"on":true,"byHand":false})"}
                                           : std::vector<std::string>{});
    }
}

TEST(Locking, IdleTimePastTheSettingLocksAtTheNextTickButNotDuringACall)
{
    struct Case {
        const char* name;
        std::chrono::seconds idle;
        bool capturing;
        bool locks;
    };
    // The setting is 5 minutes, that is 300 s: 600 s idle is past it and 240 s is not. The third
    // row is as idle as the first, but a page is capturing, and someone in a call may well not
    // touch the keyboard.
    const Case cases[] = {
        {"idle 10 min of 5", 600s, false, true},
        {"idle 4 min of 5", 240s, false, false},
        {"idle 10 min in a call", 600s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state = with_password();
        state.settings.lock_after_minutes = 5;
        LockWorld w(std::move(state), true);
        {
            auto guard = w.shared->lock();
            w.shared->runtime("a").capturing = c.capturing;
        }
        Housekeeping hk(w.app);
        // Taken before the clock moves on, so the tick sees 10 s passed since these times. The
        // idle time is set separately and does not follow from that advance.
        TickTimes start{w.system.clock().monotonic(), w.system.clock().wall_filetime()};
        w.system.sim_clock().advance(10s);
        w.system.set_input_idle(c.idle);
        std::atomic<bool> ticked{false};
        // The tick gets its own thread while this one runs the event loop, so that work the tick
        // hands to the loop can be carried out before the tick returns.
        std::thread tick([&] {
            hk.tick(start);
            ticked = true;
        });
        while (!ticked.load())
            if (w.system.sim_loop().run_pending() == 0)
                std::this_thread::yield();
        tick.join();
        w.finish();
        EXPECT_EQ(w.locked(), c.locks);
    }
}

// --- Windows Hello on the simulated verifier

TEST(Hello, NotAvailableIsAskedAndLoggedOnceAndNoPromptIsShown)
{
    LockWorld w(with_password());
    {
        auto guard = w.shared->lock();
        // Set directly in the state, because set_lock_hello would refuse both for the missing
        // Windows Hello and for the lock.
        w.shared->state.settings.lock_hello = true;
    }
    auto from = log_lines().size();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(*w.call("hello_available"), "false");
    EXPECT_EQ(*w.call("hello_unlock"), "false");
    EXPECT_EQ(lines_saying(log_lines(), from, "hello: not available"), 1u);
    // Three hello_available calls and one hello_unlock lead to a single check of the system: the
    // first result is remembered, and the log line is written only then.
    EXPECT_EQ(w.consent().availability_checks(), 1);
    EXPECT_TRUE(w.consent().prompts().empty());
    EXPECT_TRUE(w.locked());
}

TEST(Hello, EachOutcomeIsLoggedAndOnlyVerifiedUnlocks)
{
    struct Case {
        std::expected<std::int32_t, std::uint32_t> result;
        std::string logged;
        bool unlocks;
    };
    // Known results are logged by name, an unknown one by its number, and a failed call by its
    // code in hexadecimal. Anything but a verified user leaves the lock closed, including a result
    // such as 17 that the program does not know.
    const Case cases[] = {
        {platform::CONSENT_VERIFIED, "hello: Verified", true},
        {platform::CONSENT_CANCELED, "hello: Canceled", false},
        {platform::CONSENT_RETRIES_EXHAUSTED, "hello: RetriesExhausted", false},
        {17, "hello: result 17", false},
        {std::unexpected(0x80070005u), "hello: error 0x80070005", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        AppState state = with_password();
        state.settings.lock_hello = true;
        state.unlock_fails = 2;
        LockWorld w(std::move(state));
        w.consent().set_availability(platform::ConsentAvailability::available);
        w.consent().set_result(c.result);
        auto from = log_lines().size();
        EXPECT_EQ(*w.call("hello_unlock"), c.unlocks ? "true" : "false");
        EXPECT_EQ(lines_saying(log_lines(), from, c.logged), 1u);
        EXPECT_EQ(w.consent().prompts(),
                  (std::vector<platform::sim::SimUserConsent::Prompt>{{"main", "Unlock Ombrix"}}));
        EXPECT_EQ(w.locked(), !c.unlocks);
        // Starting from 2, a failed prompt leaves the count at 2, since no password was guessed; a
        // verified user sets it back to 0.
        EXPECT_EQ(w.state().unlock_fails, c.unlocks ? 0u : 2u) << "Hello counts no attempt";
    }
}

TEST(Hello, NoPromptWhenNotLockedSwitchedOffWithoutPasswordOrWithTheWindowAway)
{
    struct Case {
        const char* name;
        bool password;
        bool locked;
        bool hello_switch;
        bool minimised;
        bool hidden;
    };
    // Each row has a single obstacle and everything else in order, so the missing prompt can be
    // put down to it. Unlike unlock, hello_unlock answers false when the app is not locked.
    const Case cases[] = {
        {"not locked", true, false, true, false, false},
        {"switch off", true, true, false, false, false},
        {"no password", false, true, true, false, false},
        {"window minimised", true, true, true, true, false},
        {"window hidden", true, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppState state;
        if (c.password)
            state.settings.lock = verifier();
        state.settings.lock_hello = c.hello_switch;
        LockWorld w(std::move(state));
        {
            auto guard = w.shared->lock();
            // Overrides the state the world started in: a password alone would start it locked,
            // and no password would start it open, yet two rows need the opposite.
            w.shared->locked = c.locked;
        }
        w.consent().set_availability(platform::ConsentAvailability::available);
        if (c.minimised) {
            ASSERT_TRUE(w.system.sim_window("main")->minimize());
        }
        if (c.hidden) {
            ASSERT_TRUE(w.system.sim_window("main")->hide());
        }
        EXPECT_EQ(*w.call("hello_unlock"), "false");
        EXPECT_TRUE(w.consent().prompts().empty());
        EXPECT_EQ(w.locked(), c.locked);
    }
}

TEST(Hello, TwoAtOnceShowOnePromptAndAPasswordUnlockMeanwhileMakesItFalse)
{
    for (bool password_meanwhile : {false, true}) {
        SCOPED_TRACE(password_meanwhile ? "unlocked by the password meanwhile" : "two prompts asked");
        AppState state = with_password();
        state.settings.lock_hello = true;
        LockWorld w(std::move(state));
        w.consent().set_availability(platform::ConsentAvailability::available);
        // Keeps the first prompt open, so the second request surely arrives while it is showing.
        w.consent().hold_prompts();
        auto promise = std::make_shared<std::promise<Answer>>();
        auto first = promise->get_future();
        // Invoked without waiting for the answer, since it comes only after the prompt is
        // released. The promise is shared with the callback, so it lives as long as either side
        // needs it.
        w.layer().invoke({"hello_unlock", "{}", "chrome", "main", std::string(CHROME_ORIGIN)},
                         [promise](Answer a) { promise->set_value(std::move(a)); });
        // The event loop has to keep running while waiting, as the prompt may need it to open; the
        // short 1 ms wait gives the loop its turn.
        while (!w.consent().wait_for_open_prompts(1, 1ms))
            w.settle();
        if (password_meanwhile)
            EXPECT_EQ(*w.call("unlock", args({{"password", PASSWORD}})), "true");
        else
            EXPECT_EQ(*w.call("hello_unlock"), "false");
        w.consent().release_prompts();
        while (first.wait_for(1ms) != std::future_status::ready)
            w.settle();
        auto answer = first.get();
        ASSERT_TRUE(answer);
        // If the password opened the lock meanwhile, the verified prompt has nothing left to
        // unlock and answers false. Either way the lock opens once, so one event is sent.
        EXPECT_EQ(*answer, password_meanwhile ? "false" : "true");
        EXPECT_EQ(w.consent().prompts().size(), 1u);
        EXPECT_FALSE(w.locked());
        w.settle();
        EXPECT_EQ(w.lock_events(), std::vector<std::string>{R"({"on":false,"byHand":false})"});
    }
}

TEST(Hello, AVerifiedUserUnlocksDuringAPasswordWaitAndClearsIt)
{
    AppState state = with_password();
    state.settings.lock_hello = true;
    platform::sim::SimSystem probe(std::unexpected(std::string("none")));
    // Six failures with 60 s still to go: the right password would be refused here. The wait
    // applies to passwords only, so a verified user gets in and both counters are cleared, which
    // leaves no old wait for the next lock.
    state.unlock_fails = 6;
    state.unlock_after = unix_seconds(probe.clock()) + 60;
    LockWorld w(std::move(state));
    w.consent().set_availability(platform::ConsentAvailability::available);
    EXPECT_EQ(*w.call("hello_unlock"), "true");
    EXPECT_FALSE(w.locked());
    auto after = w.state();
    EXPECT_EQ(after.unlock_fails, 0u);
    EXPECT_EQ(after.unlock_after, std::nullopt);
}

} // namespace
} // namespace ombrix::commands::testing
