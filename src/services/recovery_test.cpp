/*
 * Checks the recovery, reload and cache-trim code on a simulated web engine. The first three tests
 * feed plain values to pure helpers; the others share a fixture with four services, a to d, bring
 * some of them up with open or load, inject a failure or set a record field under the state lock,
 * and run the code under test. Results are read from three places: a copy of the runtime record,
 * the calls the engine recorded for a view, and the log. Log lines are counted before and after,
 * so that lines already there do not matter.
 */
#include "services/recovery.h"

#include "services/cache_jobs.h"
#include "services/data_test_support.h"
#include "services/page_dialogs.h"
#include "services/reload.h"
#include "services/wake.h"
#include "services/watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DataFixture;
using Instant = platform::Clock::Instant;

// Walks note_failure_time over both sides of its two limits. The times are measured back from one
// fixed instant, and the number kept shows which of them were dropped.
TEST(FailureTimes, ASecondFailureWithin30sOrAThirdWithinTenMinutesIsFailingAgain)
{
    const Instant t{std::chrono::hours(1000)};
    struct Case {
        const char* name;
        std::vector<Instant> before;
        bool again;
        std::size_t kept;
    };
    // Both limits are exclusive: 29 s apart is failing again and 30 s is not, while a time exactly
    // 600 s old is dropped. With failures 600 s and 100 s ago, the first falls out, which leaves
    // two that are 100 s apart: not failing again, two kept.
    const Case cases[] = {
        {"the first", {}, false, 1},
        {"a second 29 s later", {t - 29s}, true, 2},
        {"a second 30 s later", {t - 30s}, false, 2},
        {"a third within ten minutes", {t - 500s, t - 100s}, true, 3},
        {"a third once the first is 600 s old", {t - 600s, t - 100s}, false, 2},
        {"everything older than ten minutes falls out", {t - 900s, t - 700s, t - 600s}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function edits the list it is given, so it works on a copy, and the new time must
        // end up last in it.
        auto times = c.before;
        EXPECT_EQ(note_failure_time(times, t), c.again);
        EXPECT_EQ(times.size(), c.kept);
        EXPECT_EQ(times.back(), t);
    }
}

TEST(LateAnswerLines, TheLockPartFrom125msAndOneSumForTheAnswersOfTheNextTenSeconds)
{
    const Instant t{std::chrono::hours(1000)};
    struct Case {
        const char* name;
        platform::Clock::Duration elapsed;
        platform::Clock::Duration lock_wait;
        bool answered;
        const char* line;
    };
    const Case cases[] = {
        {"no lock part below 125 ms", 400ms, 124ms, true, "main thread answered after 400 ms"},
        {"the lock part at 125 ms", 400ms, 125ms, true, "main thread answered after 400 ms, 125 ms of it waiting for the app lock"},
        {"still busy", 10'000ms, 0ms, false, "main thread answered after 10000 ms (still busy)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh object, because a late answer soon after a reported one is
        // counted and gets no line of its own.
        LateAnswers late;
        EXPECT_EQ(late.late(c.elapsed, c.lock_wait, c.answered, t), std::optional<std::string>(c.line));
    }

    LateAnswers late;
    ASSERT_TRUE(late.late(400ms, 0ms, true, t));
    using Late = std::pair<std::chrono::milliseconds, std::chrono::milliseconds>;
    // Opens the window with the 400 ms answer at t, then adds four more within 10 s. They give no
    // line, but the sum needs both their number, 4, and the longest, 900 ms, which is neither the
    // first nor the last of them.
    for (auto [at, took] : {Late{2s, 300ms}, Late{4s, 900ms}, Late{6s, 260ms}, Late{9'999ms, 500ms}})
        EXPECT_EQ(late.late(took, 0ms, true, t + at), std::nullopt) << "counted only";
    EXPECT_EQ(late.summary(t + 9'999ms), std::nullopt) << "not before 10 s have passed";
    // The window closes at exactly 10 s, and giving the sum empties it: the call for 20 s has
    // nothing to report, and the next late answer gets its own line again.
    EXPECT_EQ(late.summary(t + 10s),
              std::optional<std::string>("main thread: 4 more late answers in the 10 s after that, the worst 900 ms"));
    EXPECT_EQ(late.summary(t + 20s), std::nullopt) << "summed once";
    EXPECT_EQ(late.late(300ms, 0ms, true, t + 10s), std::optional<std::string>("main thread answered after 300 ms"));
}

TEST(StartupLine, EveryPlaceFilledInItsOrder)
{
    StartupFacts facts{.os = "Windows 10.0.22631", .engine = "WebView2 unknown", .memory = "memory unknown",
                       .cores = 8, .services = 4, .enabled = 3, .keep_awake = 1, .max_background = 5,
                       .hibernate_after_minutes = 30, .hardware_acceleration = true, .safe_mode = true};
    EXPECT_EQ(startup_line_text(facts),
              "start: Ombrix 0.1.0, Windows 10.0.22631, WebView2 unknown, memory unknown, 8 cores; 4 services (3 on, 1 "
              "keep-awake), background cap 5, sleep after 30 min, hardware acceleration on, safe mode");
    facts.hardware_acceleration = false;
    facts.safe_mode = false;
    // Matching the end of the line proves that nothing follows the acceleration part when safe
    // mode is off, not even a comma.
    EXPECT_TRUE(startup_line_text(facts).ends_with("sleep after 30 min, hardware acceleration off"));
}

// The shared helpers. They take the state lock for themselves, so a test must let go of its own
// guard before it calls one.
class Recovery : public DataFixture {
protected:
    Recovery() : DataFixture(testing::state_with_services({"a", "b", "c", "d"})) {}

    void open(const std::string& id)
    {
        auto opened = run([&] { return open_service(f.app, id, true); });
        ASSERT_TRUE(opened.has_value()) << opened.error();
    }
    void load(const std::string& id)
    {
        // The extra 500 ms lets events that follow the load arrive before the test changes the
        // record or counts calls.
        auto loaded = run([&] { return load_service_view(f.app, id); });
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        drive({}, 500ms);
    }
    // Returns a copy, so that its fields can be compared after the lock is released and across a
    // later failure.
    ServiceRuntime record(const std::string& id)
    {
        auto guard = f.shared->lock();
        return f.shared->runtimes.at(id);
    }
    // Counts over the whole life of the engine, not since a given point. A test that expects
    // exactly 1 therefore also relies on opening and loading not making that call.
    std::size_t calls(const std::string& label, std::string_view call)
    {
        auto all = f.system.web_engine().calls_of(label);
        return static_cast<std::size_t>(std::ranges::count_if(all, [&](const auto& c) { return c.call == call; }));
    }
    void add_download(const std::string& id)
    {
        auto guard = f.shared->lock();
        LiveDownload d;
        // Taking the id from the shared counter keeps it different from that of a download added
        // before.
        d.id = static_cast<std::uint32_t>(f.shared->download_counter++);
        d.service = id;
        d.name = "report.pdf";
        f.shared->downloads.push_back(d);
    }
};

TEST_F(Recovery, ARendererEndingDuringADownloadIsReloadedInPlaceAndStaysAlive)
{
    open("a");
    add_download("a");
    // An unchanged generation is the proof that the view was kept; a rebuild would change it.
    auto generation = record("a").sleep_generation;
    auto before = log_lines_with("a: web process ended (kind 1, crashed, exit code -1); a download is running, "
                                 "reloading in place");
    f.system.sim_webview("svc-a")->process_failure(platform::ProcessFailureKind::render_exited, "crashed", -1);
    drive({}, 500ms);
    EXPECT_EQ(log_lines_with("a: web process ended (kind 1, crashed, exit code -1); a download is running, "
                             "reloading in place"),
              before + 1);
    EXPECT_FALSE(record("a").crashed);
    EXPECT_EQ(record("a").sleep_generation, generation) << "the view was not rebuilt";
    EXPECT_EQ(calls("svc-a", "reload"), 1U);
}

TEST_F(Recovery, ABrowserOfItsOwnEndingDuringADownloadCountsAsThePagesProcess)
{
    // Gives b a session folder with a cookie file before it is opened, which is what makes it run
    // in a browser of its own here; a has none and uses the shared browser.
    write_file(sessions() / "b" / "EBWebView" / "Default" / "Cookies");
    for (auto id : {"a", "b"}) {
        SCOPED_TRACE(id);
        open(id);
        add_download(id);
        auto generation = record(id).sleep_generation;
        // The same event has two meanings. For b it counts as the page's process ending, so the
        // download leads to a reload in place; for a the shared browser is gone and the view must
        // be rebuilt.
        f.system.sim_webview(std::string("svc-") + id)->process_failure(platform::ProcessFailureKind::browser_exited);
        drive({}, 500ms);
        bool own_browser = std::string(id) == "b";
        EXPECT_EQ(record(id).sleep_generation == generation, own_browser) << "reloaded in place, not rebuilt";
        // For b the mark must be clear. For a it must agree with the status, set while the view is
        // hibernated and clear once it is back, so the check holds at whichever of these points
        // the recovery has reached.
        EXPECT_EQ(record(id).crashed, !own_browser && record(id).status == ViewState::hibernated);
        EXPECT_EQ(calls(std::string("svc-") + id, "reload"), own_browser ? 1U : 0U);
    }
}

TEST_F(Recovery, AKeepAwakeServiceIsQueuedAgainAtMostThreeTimes)
{
    set([](AppState& s) { s.services[1].keep_awake = true; });
    const std::string line = "could not load b: no browser";
    const std::string queued = line + "; trying again in a minute or so";
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // The plain text is the start of the longer one, so its count rises in all four rounds,
        // while that of the longer text rises in the first three.
        auto plain = log_lines_with(line);
        auto again = log_lines_with(queued);
        report_background_load_failure(f.app, "b", "no browser");
        EXPECT_EQ(log_lines_with(queued), again + (i <= 3 ? 1 : 0));
        EXPECT_EQ(log_lines_with(line), plain + 1);
        auto guard = f.shared->lock();
        // The expected list is one "b" in rounds 1 to 3 and empty in round 4, when the limit of
        // three is reached.
        EXPECT_EQ(f.shared->memory_slept, std::vector<std::string>(i <= 3 ? 1 : 0, "b"));
        // Takes the service off the list by hand, as a service that is still held is refused, and
        // round 2 would then stop for that reason instead of reaching the limit.
        f.shared->memory_slept.clear();
    }
    auto guard = f.shared->lock();
    EXPECT_FALSE(queue_keep_awake_retry(*f.shared, "a")) << "not keep-awake";
}

TEST_F(Recovery, ARetryRunTriesTheActiveFirstThenTheMostRecentAndCutsItsWaitsAfterASlowOne)
{
    for (auto id : {"c", "b", "a"})
        load(id);
    open("d");
    auto mark_failed = [&](const std::string& id, std::chrono::seconds used_ago) {
        auto guard = f.shared->lock();
        auto& r = f.shared->runtimes.at(id);
        r.retry_pending = true;
        r.failed_loads = 1;
        // An address no page answers, and a view that shows the error page in its place: the retry loads
        // the address again and never gets a result.
        r.failed_address = "https://" + id + ".example.net/again";
        r.last_use_time = f.system.clock().monotonic() - used_ago;
    };
    // Moves the views off their failed addresses, so that a retry shows up as a navigate call with
    // an address and not as a reload.
    for (auto id : {"a", "b", "c"})
        f.system.sim_webview(std::string("svc-") + id)->page_load(platform::PageLoadStage::started, "about:blank");
    // By last use the order would be b, c, a. Since a was used longest ago, it can come first just
    // by being the active service, and c would come after b if its certificate failure did not
    // rule it out.
    mark_failed("a", 30s);
    mark_failed("b", 10s);
    mark_failed("c", 20s);
    {
        auto guard = f.shared->lock();
        f.shared->runtimes.at("c").failed_cert = true;
        f.shared->state.active_service = "a";
    }
    // No retry ever gets a result: each wait runs to its limit.
    auto started = f.system.clock().monotonic();
    run_void([&] { retry_failed_pages(f.app); });
    std::vector<std::string> retried;
    // Reads the calls of all views as one list, because the order between services is what counts
    // here.
    for (const auto& c : f.system.web_engine().calls())
        if (c.call == "navigate")
            retried.push_back(c.label + " " + c.argument);
    EXPECT_EQ(retried, (std::vector<std::string>{"svc-a https://a.example.net/again", "svc-b https://b.example.net/again"}))
        << "the active service first, then the most recently used";
    EXPECT_EQ(calls("svc-c", "navigate"), 0U) << "a certificate failure is not retried";
    EXPECT_FALSE(record("a").retry_pending);
    EXPECT_FALSE(record("b").retry_pending);
    auto took = f.system.clock().monotonic() - started;
    // The wait for a runs the full 6 s and the one for b 1.2 s, 7.2 s together. A second full wait
    // would make it 12 s, far over the upper bound of 7.7 s.
    EXPECT_GE(took, 6s + 1200ms);
    EXPECT_LT(took, 6s + 1200ms + 500ms) << "the second wait was cut to 1.2 s";
}

TEST_F(Recovery, ReloadAllLeavesBusyServicesAndAnswersTheRunningOneWithinTwoSeconds)
{
    for (auto id : {"c", "b"})
        load(id);
    open("a");
    {
        auto guard = f.shared->lock();
        f.shared->runtimes.at("b").audio = true;
    }
    auto first = run([&] { return reload_services(f.app); });
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->queued, 2U);
    EXPECT_EQ(first->left, 1U);
    // Asked while the first run is in its 2 s pause: a may be done already, c cannot be, so at
    // most 1 of 2 is reported.
    auto second = reload_services(f.app);
    ASSERT_FALSE(second.has_value());
    EXPECT_LE(second.error().done, 1U);
    EXPECT_EQ(second.error().total, 2U);
    // Two pages need one pause of 2 s, so 3 s is enough for the thread to finish, and it must have
    // ended before the calls are counted and a third run is asked for.
    drive({}, 3s, [] { return background_threads_running() == 0; });
    EXPECT_EQ(calls("svc-a", "reload"), 1U);
    EXPECT_EQ(calls("svc-c", "reload"), 1U);
    EXPECT_EQ(calls("svc-b", "reload"), 0U) << "it plays sound";
    auto third = run([&] { return reload_services(f.app); });
    EXPECT_TRUE(third.has_value()) << "the run has ended";
}

TEST_F(Recovery, AReloadOfAPageOffScreenLetsItsLeavePageQuestionThrough)
{
    load("b");
    open("a");
    auto leave_answer = [&] {
        std::optional<bool> answer;
        on_script_dialog({&f.app, "b", "svc-b", "main", false},
                         {platform::ScriptDialogKind::beforeunload, "https://b.example.com/", ""},
                         [&](bool leave) { answer = leave; });
        // Runs what was posted before the answer is read; the callback writes to a local variable,
        // so it has to come before the return.
        f.system.sim_loop().run_pending();
        return answer;
    };
    // The control case: without it, the later answer of true could come from a page that may
    // always leave.
    EXPECT_EQ(leave_answer(), std::nullopt) << "the page off screen keeps itself when the app did nothing";
    auto reloaded = run([&] { return reload_service_view(f.app, "b"); });
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_EQ(calls("svc-b", "reload"), 1U);
    EXPECT_EQ(leave_answer(), true) << "the app's own reload leaves the page";
}

TEST_F(Recovery, TheTrimClearsOnlyACodeCacheOverTheLimitAndSkipsWhatItMustLeaveAlone)
{
    for (auto id : {"d", "c", "b"})
        load(id);
    open("a");
    // Splits the size over two files, so that the trim has to add them up to see the limit passed.
    // The second file takes the rest, which keeps an odd size exact, and resizing avoids writing
    // the content.
    auto code_cache = [&](const std::string& id, std::uint64_t bytes) {
        fs::path folder = profile(id) / "Code Cache";
        fs::create_directories(folder);
        std::ofstream(folder / "half-1");
        fs::resize_file(folder / "half-1", bytes / 2);
        std::ofstream(folder / "half-2");
        fs::resize_file(folder / "half-2", bytes - bytes / 2);
    };
    // One byte decides between b, exactly at the limit, and c, just over it. The caches of a and d
    // are over it too, but a is on the stage and d is capturing.
    code_cache("a", CODE_CACHE_LIMIT + 1); // on the stage
    code_cache("b", CODE_CACHE_LIMIT);
    code_cache("c", CODE_CACHE_LIMIT + 1);
    code_cache("d", CODE_CACHE_LIMIT + 1);
    {
        auto guard = f.shared->lock();
        f.shared->runtimes.at("d").capturing = true;
    }
    auto before = log_lines_with("session cache trim: 1 trimmed, 2 skipped, 0 failed");
    run_void([&] { trim_session_caches(f.app); });
    EXPECT_EQ(calls("svc-c", "clear_cache"), 1U);
    for (auto label : {"svc-a", "svc-b", "svc-d"})
        EXPECT_EQ(calls(label, "clear_cache"), 0U) << label;
    // The 2 skipped are a and d; b is within the limit and appears in none of the three counts.
    EXPECT_EQ(log_lines_with("session cache trim: 1 trimmed, 2 skipped, 0 failed"), before + 1);
}

} // namespace
} // namespace ombrix
