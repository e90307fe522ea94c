/*
 * Drives the application commands by name and JSON text through a CommandsFixture, then compares
 * the whole Answer: JSON text on success, plain text on failure. Many tests go on to check what
 * the command did to the simulated window, the toasts, the exit code or the stored state. The
 * fixture's call waits for the answer, while PendingToggle invokes the layer directly, so that a
 * test can move the clock or destroy the window before the answer exists. Settings have to be in
 * an AppState before the fixture is built from it, which is why some tests build a second fixture.
 */
#include "commands/app_commands.h"

#include "commands/commands_test_fixture.h"
#include "commands/fullscreen.h"
#include "shell/tray_values.h"
#include "updater/staged_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <thread>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

// Puts the text on the error side of an Answer, so an expected failure is compared by EXPECT_EQ in
// full, wording included.
Answer failed(std::string_view text)
{
    return std::unexpected(std::string(text));
}

TEST(SandboxNote, RetryTurnsTheNoteForTheRestOfTheRun)
{
    CommandsFixture f;
    f.app.sandbox_note.set("On. WebView2 sandboxes each page\u2019s renderer process.");
    // A text answer is JSON, so the expected string carries its own pair of quotes; without them
    // the comparison fails.
    EXPECT_EQ(f.call("get_sandbox"), Answer("\"On. WebView2 sandboxes each page\u2019s renderer process.\""));
    // The platform words the retry: the product's engine turns the sandbox off until the next start.
    std::string off = "\"" + std::string(platform::sim::SIM_SANDBOX_RETRY_SENTENCE) + "\"";
    EXPECT_EQ(f.call("retry_sandbox"), Answer(off));
    // Reading again shows that the retry stored its sentence and did not merely return it.
    EXPECT_EQ(f.call("get_sandbox"), Answer(off));
    EXPECT_EQ(f.call("sandbox_package"), Answer("null"));

    // A note that nobody has set reads as an empty JSON string, not as null.
    CommandsFixture before_start;
    EXPECT_EQ(before_start.call("get_sandbox"), Answer("\"\""));
}

TEST(UpdatedTo, AnswersTheVersionOnce)
{
    CommandsFixture f;
    // The first call takes the version out, so the second finds nothing and answers null.
    f.app.updated_to.put("0.1.0");
    EXPECT_EQ(f.call("updated_to"), Answer("\"0.1.0\""));
    EXPECT_EQ(f.call("updated_to"), Answer("null"));
}

TEST(UpdateReady, ReportsTheWaitingUpdate)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("update_ready"), Answer("null"));
    {
        // The slot is reached without an application, so it is shared by the tests of this
        // process. The lock ends with its block, leaving the mutex free when the command runs.
        std::lock_guard lock(update_slot().mutex);
        update_slot().update = PendingUpdate{"0.2.0", "https://updates.example/x", "sig"};
    }
    auto answer = f.call("update_ready");
    {
        // The slot is emptied before the assertions, because a failed ASSERT_TRUE leaves the test
        // at once and the update would then still be waiting for later tests.
        std::lock_guard lock(update_slot().mutex);
        update_slot().update.reset();
    }
    ASSERT_TRUE(answer.has_value());
    auto ready = json::parse(*answer).value();
    EXPECT_EQ(ready["version"], "0.2.0");
    // Either value passes; only the presence of a boolean is fixed here.
    EXPECT_TRUE(ready["onQuit"].is_boolean());
}

TEST(PlatformPlaceholders, AnswerTheirFixedValues)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("login_item", R"({"open":true})"), Answer("\"\""));
    EXPECT_EQ(f.call("get_webrtc"), Answer("null"));
    EXPECT_EQ(f.call("get_app_menu"), Answer("null"));
    EXPECT_EQ(f.call("os_privacy"), Answer("[]"));
    EXPECT_EQ(f.call("set_go_menu", R"({"services":[["a","Mail"]]})"), Answer("null"));
    for (auto on : {"true", "false"})
        EXPECT_EQ(f.call("set_app_menu", std::string(R"({"on":)") + on + "}"), failed("Only the AppImage needs this."));
    for (auto kind : {"camera", "microphone", "location", "notifications"})
        EXPECT_EQ(f.call("open_os_privacy", std::string(R"({"kind":")") + kind + "\"}"), Answer("null")) << kind;
    // The kinds are matched exactly: "camera" is accepted above, while "Camera" and the empty text
    // are refused. The failure is written out instead of using PRIVACY_FAILED, so a changed
    // wording shows up here.
    for (auto kind : {"Camera", "screen", ""})
        EXPECT_EQ(f.call("open_os_privacy", std::string(R"({"kind":")") + kind + "\"}"), failed("Something went wrong."))
            << kind;
    // This fixture has registered no tray. Once register_tray has run, the same command answers
    // false, as the close-to-tray test shows.
    EXPECT_EQ(f.call("tray_missing"), Answer("true"));
}

TEST(Passkeys, AreUnknownUntilAPageReports)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("get_passkeys"), Answer("null"));
    CommandsFixture reported;
    // A report of false differs from no report: the first answers false, an empty optional answers
    // null.
    reported.areas.passkey_report = [] { return std::optional<bool>(false); };
    EXPECT_EQ(reported.call("get_passkeys"), Answer("false"));
}

TEST(WindowFullscreen, ReadsAndTogglesTheStateOfMain)
{
    CommandsFixture f;
    auto main = f.system.sim_window("main");
    EXPECT_EQ(f.call("window_fullscreen", R"({"toggle":false})"), Answer("false"));
    EXPECT_EQ(f.call("window_fullscreen", R"({"toggle":false})"), Answer("false"));
    EXPECT_EQ(f.call("window_fullscreen", R"({"toggle":true})"), Answer("true"));
    EXPECT_TRUE(main->is_fullscreen().value());
    // Without the toggle the command only reads, so the window stays in full screen and the next
    // toggle is the one that leaves it.
    EXPECT_EQ(f.call("window_fullscreen", R"({"toggle":false})"), Answer("true"));
    EXPECT_EQ(f.call("window_fullscreen", R"({"toggle":true})"), Answer("false"));
    EXPECT_FALSE(main->is_fullscreen().value());

    // An injected error comes back word for word as the command's failure, both when the change is
    // refused and when the state cannot be read.
    main->fail_operation("set_fullscreen", "the window manager does not offer full screen");
    EXPECT_EQ(f.call("window_fullscreen", R"({"toggle":true})"), failed("the window manager does not offer full screen"));
    main->fail_operation("is_fullscreen", "the window is gone");
    EXPECT_EQ(f.call("window_fullscreen", R"({"toggle":false})"), failed("the window is gone"));
    (void)f.system.window("main")->destroy();
    EXPECT_EQ(f.call("window_fullscreen", R"({"toggle":false})"), failed("no window"));
}

// The answer waits for the window to show the change; a window manager that never carries it out, or a
// window closed meanwhile, ends the wait with a failure instead of the state that was only asked for.
struct PendingToggle {
    // Members are initialised in this order, and main is looked up through f, so f has to stay
    // first.
    CommandsFixture f;
    std::shared_ptr<platform::sim::SimWindow> main = f.system.sim_window("main");
    std::future<Answer> answer;

    PendingToggle()
    {
        // This must precede the invocation: the window then records the request but keeps its old
        // state, which leaves the command waiting.
        main->ignore_fullscreen_requests(true);
        // A promise can only be moved, so a lambda holding it directly could not be copied. The
        // shared pointer allows copies and keeps the promise alive as long as the callback.
        auto promise = std::make_shared<std::promise<Answer>>();
        answer = promise->get_future();
        f.layer().invoke({"window_fullscreen", R"({"toggle":true})", "chrome", "main", std::string(testing::CHROME_ORIGIN)},
                         [promise](Answer a) { promise->set_value(std::move(a)); });
        // The request reaches the window in a job of the main loop.
        auto asked = [&] { return std::ranges::count(main->calls(), std::string("set_fullscreen")) == 1; };
        // Returning earlier would let a test destroy the window before the request had reached it,
        // which is a different case from closing it during the wait.
        while (!asked())
            f.settle();
    }
    // A wait of zero seconds only polls. It needs a valid future, so it must not be called after
    // answer.get().
    bool answered() { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

TEST(WindowFullscreen, AChangeTheWindowNeverShowsTimesOut)
{
    PendingToggle t;
    auto& clock = t.f.system.sim_clock();
    // Time is measured on the simulated clock, so the test need not sit through the real wait.
    auto start = clock.monotonic();
    // The task leaves its wait once the clock passes the deadline and then answers: move the clock only
    // while it waits, so the loop never blocks on a sleeper that will not come back.
    while (!t.answered()) {
        if (clock.sleepers() > 0)
            clock.advance(std::chrono::milliseconds(500));
        else
            std::this_thread::yield();
    }
    EXPECT_EQ(t.answer.get(), failed(FULLSCREEN_TIMED_OUT));
    // The lower bound catches a command that gives up before the full wait has passed.
    EXPECT_GE(clock.monotonic() - start, FULLSCREEN_WAIT);
    EXPECT_FALSE(t.main->is_fullscreen().value());
}

TEST(WindowFullscreen, AWindowClosedWhileItChangesEndsTheWait)
{
    PendingToggle t;
    (void)t.main->destroy();
    // This test does not advance the clock, so the answer has to come from the window's closing
    // and not from the deadline.
    EXPECT_EQ(t.answer.get(), failed(NO_WINDOW));
}

TEST(CloseWindow, MinimisesWithoutATrayAndNeverQuits)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("close_window"), Answer("null"));
    auto main = f.system.sim_window("main");
    EXPECT_TRUE(main->is_minimized().value());
    EXPECT_FALSE(f.system.exit_code().has_value());
}

TEST(CloseWindow, HidesToTheTrayAndTellsOnce)
{
    AppState state;
    state.settings.close_to_tray = true;
    CommandsFixture f(state);
    // Hiding takes both a registered tray and close_to_tray. With the tray but without the
    // setting, the second half of this test sees the window minimised instead.
    f.app.register_tray(TrayChecks{});
    (void)f.system.window("main")->show();
    EXPECT_EQ(f.call("close_window"), Answer("null"));
    EXPECT_FALSE(f.system.sim_window("main")->is_visible().value());
    (void)f.system.window("main")->show();
    EXPECT_EQ(f.call("close_window"), Answer("null"));
    // Two closes have hidden the window by now, yet one toast in total was shown.
    EXPECT_EQ(f.system.sim_toasts().shown_ever().size(), 1u);
    EXPECT_EQ(f.call("tray_missing"), Answer("false"));

    AppState no_tray_setting;
    no_tray_setting.settings.close_to_tray = false;
    CommandsFixture g(no_tray_setting);
    g.app.register_tray(TrayChecks{});
    EXPECT_EQ(g.call("close_window"), Answer("null"));
    EXPECT_TRUE(g.system.sim_window("main")->is_minimized().value());
}

TEST(QuitApp, GoesThroughTheOneExitPath)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("quit_app"), Answer("null"));
    // The command's answer does not prove that the exit was carried out; pending work is run
    // first, then the exit code is read.
    f.settle();
    EXPECT_EQ(f.system.exit_code(), std::optional<int>(0));
}

TEST(IsLocked, ReadsTheFlag)
{
    CommandsFixture f;
    EXPECT_EQ(f.call("is_locked"), Answer("false"));
    AppState locked;
    locked.settings.lock = "verifier";
    CommandsFixture g(locked);
    EXPECT_EQ(g.call("is_locked"), Answer("true"));
}

TEST(SetUiLang, StoresValidTagsAndUsableMorningLabels)
{
    CommandsFixture f;
    // The command answers null for refused tags too, so the helper returns the stored tag, where
    // the difference shows.
    auto lang = [&](std::string args) {
        EXPECT_EQ(f.call("set_ui_lang", args), Answer("null"));
        return f.layer().ui_language().tag();
    };
    EXPECT_EQ(lang(R"({"tag":"en-US"})"), "en-US");
    // A refused tag clears the stored one instead of keeping it: after "en-US", "english" leaves
    // an empty tag.
    EXPECT_EQ(lang(R"({"tag":"english"})"), "");
    EXPECT_EQ(lang(R"({"tag":"zh-Hant-TW"})"), "zh-Hant-TW");
    EXPECT_EQ(lang(R"({"tag":"e"})"), "");
    EXPECT_EQ(lang(R"({"tag":"en-US-x-y"})"), "");
    EXPECT_EQ(lang(R"({"tag":"en_US"})"), "");

    auto morning = [&] { return tray_values(f.app).morning_label(); };
    EXPECT_EQ(lang(R"({"tag":"de","morning":"Bis morgen früh"})"), "de");
    EXPECT_EQ(morning(), "Bis morgen früh");
    // Unlike a tag, a refused label leaves the previous one in place. The raw string holds a
    // backslash and an n, which the JSON parser turns into a real line feed; the others are one
    // character over the limit of 32, empty, and a lone control character.
    for (std::string refused : {std::string(R"(line\nfeed)"), std::string(33, 'x'), std::string(), std::string("\u0085")}) {
        (void)lang(R"({"tag":"de","morning":")" + refused + "\"}");
        EXPECT_EQ(morning(), "Bis morgen früh") << refused;
    }
    (void)lang(R"({"tag":"de","morning":")" + std::string(32, 'x') + "\"}");
    EXPECT_EQ(morning(), std::string(32, 'x'));
}

TEST(RetryFailed, RequestsWhileAPassRunsMakeExactlyOneMorePass)
{
    CommandsFixture f;
    std::mutex mutex;
    std::condition_variable cv;
    int passes = 0;
    bool release = false;
    // The first pass blocks here until it is released. A second pass sees passes > 1 and returns
    // at once, so it cannot hang the test.
    f.areas.retry_failed_pages = [&](App&) {
        std::unique_lock lock(mutex);
        ++passes;
        cv.notify_all();
        cv.wait(lock, [&] { return release || passes > 1; });
    };
    EXPECT_EQ(f.call("retry_failed"), Answer("null"));
    {
        std::unique_lock lock(mutex);
        // The later requests must arrive while the first pass is running, so the test waits until
        // that pass has counted itself.
        cv.wait(lock, [&] { return passes == 1; });
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.call("retry_failed"), Answer("null"));
    {
        std::unique_lock lock(mutex);
        release = true;
        cv.notify_all();
    }
    // The queued pass has to end before the count is read and before the locals it uses by
    // reference go away. Four requests give two passes: the blocked one and one for the three that
    // came meanwhile.
    while (f.layer().retries().pending() != 0)
        std::this_thread::yield();
    EXPECT_EQ(passes, 2);
}

} // namespace
} // namespace ombrix::commands
