/*
 * Drives the housekeeping tick, its wait and the auto-lock rule on simulated clocks, windows and a
 * simulated main loop. Most tests read both clocks into a start stamp, move the clocks on, then
 * call tick with that stamp, so the gap between the two plays the part of the wait before a tick.
 * The outcome is read back from the shared state, the process log and the steps traced through the
 * app. Work that the tick leaves to background threads or to the main loop has to be finished or
 * pumped by the test before its effects are checked.
 */
#include "services/housekeeping.h"

#include "base/time.h"
#include "services/services_test_fixture.h"
#include "services/stage.h"
#include "shell/shared.h"
#include "shell/tray_menu.h"
#include "shell/tray_values.h"
#include "state/faulty_file_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;

// Wall stamps count units of 100 ns, so a gap of 600 s is 6,000,000,000 of them.
constexpr std::uint64_t WALL_TICKS_PER_SECOND = 10'000'000;

// A complete simulated app with the services "a" and "b", plus what it has logged and traced.
// Table tests make a new one for each case, so that no lock, download or clock change carries over
// into the next case.
struct World {
    World() : f(state_with_services({"a", "b"}))
    {
        // The callback holds `this` and may run on a background thread while the test reads the
        // steps, hence the mutex.
        f.app.set_tracer([this](std::string_view step) {
            std::lock_guard lock(m_traces_mutex);
            m_traces.emplace_back(step);
        });
        // The log belongs to the whole process, so lines written before this world was made are
        // skipped by starting at its present end.
        log_mark = testing::process_log_lines().size();
    }
    // Background work must end here, before the members go: `m_traces` and its mutex are destroyed
    // ahead of `f`, and a step traced after that would write into a dead vector.
    ~World() { f.finish_background_work(); }

    // Reads both clocks together, as the start stamp for a tick.
    TickTimes now() { return {f.system.clock().monotonic(), f.system.clock().wall_filetime()}; }
    // The log lines written since the world was made, or since the last call.
    std::vector<std::string> new_logs()
    {
        auto lines = testing::process_log_lines();
        // The mark is capped at the present size, so a log that has become shorter gives an empty
        // result and not an iterator past the end.
        std::vector<std::string> out(lines.begin() + static_cast<std::ptrdiff_t>(std::min(log_mark, lines.size())),
                                     lines.end());
        log_mark = lines.size();
        return out;
    }
    // Counts lines, not occurrences: a line that holds the text twice counts once.
    static std::size_t count_with(const std::vector<std::string>& lines, std::string_view text)
    {
        return static_cast<std::size_t>(
            std::ranges::count_if(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    std::vector<std::string> traces()
    {
        std::lock_guard lock(m_traces_mutex);
        return m_traces;
    }
    // Compares the whole step text, unlike count_with, which looks for a part of a line.
    std::size_t traced(std::string_view step)
    {
        auto t = traces();
        return static_cast<std::size_t>(std::ranges::count(t, std::string(step)));
    }
    // Gives the settings a lock value and a limit in minutes; without the value should_auto_lock
    // answers false whatever the times are.
    void set_lock(std::uint32_t minutes)
    {
        f.shared->state.settings.lock = "verifier";
        f.shared->state.settings.lock_after_minutes = minutes;
    }

    // One running download of service b, with progress just now.
    void loaded_download()
    {
        LiveDownload download;
        download.id = static_cast<std::uint32_t>(f.shared->download_counter++);
        download.state = "active";
        download.service = "b";
        download.path = "/tmp/report.pdf";
        // Stamped on the monotonic clock. A test that wants a stalled download moves this stamp
        // back afterwards.
        download.progress_at = f.system.clock().monotonic();
        f.shared->downloads.push_back(download);
    }

    // Declared first so that it is destroyed last, after the members that its tracer writes to.
    ServicesFixture f;
    std::size_t log_mark = 0;

private:
    std::mutex m_traces_mutex;
    std::vector<std::string> m_traces;
};

// Joins the test fixture with a World. Some tests use the inherited one directly; those that run a
// table make their own World in the loop.
class Tick : public ::testing::Test, public World {};

TEST(AutoLock, AnyOfPutAwayTimeTheWallSinceTheLastTickOrIdleLocksButNotIdleDuringACall)
{
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> put_away;
        std::optional<std::chrono::seconds> since_tick;
        std::optional<std::chrono::seconds> idle;
        bool capturing;
        bool locks;
    };
    // The limit is 5 minutes and reaching it is enough: 300 s locks, 299 s does not. A call holds
    // back only the idle rule, so a window put away for 300 s locks even while "a" is capturing.
    const Case cases[] = {
        {"nothing known", {}, {}, {}, false, false},
        {"idle 5 min", {}, {}, 300s, false, true},
        {"idle 4:59", {}, {}, 299s, false, false},
        {"idle 10 min in a call", {}, {}, 600s, true, false},
        {"put away 5 min", 300s, {}, {}, false, true},
        {"put away 5 min in a call", 300s, {}, {}, true, true},
        {"a suspend of 10 min", {}, 600s, 1s, false, true},
        {"a tick 10 s ago", {}, 10s, 1s, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.set_lock(5);
        auto t = w.now();
        // Put-away time is measured on the monotonic clock, but the gap since the last tick on the
        // wall clock, which also moves through a suspend that the monotonic clock does not count.
        if (c.put_away)
            w.f.shared->put_away_time = t.now - *c.put_away;
        if (c.since_tick)
            w.f.shared->housekeeping.last_tick_wall = t.wall - c.since_tick->count() * WALL_TICKS_PER_SECOND;
        w.f.with_record("a", [&](ServiceRuntime& r) { r.capturing = c.capturing; });
        std::optional<platform::Clock::Duration> idle;
        if (c.idle)
            idle = *c.idle;
        EXPECT_EQ(should_auto_lock(*w.f.shared, idle, t), c.locks);
        // The same times are asked about twice more, so that a case that has just locked shows
        // that being locked already, or having no password, overrides them.
        w.f.shared->locked = true;
        EXPECT_FALSE(should_auto_lock(*w.f.shared, idle, t)) << "locked already";
        w.f.shared->locked = false;
        w.f.shared->state.settings.lock.reset();
        EXPECT_FALSE(should_auto_lock(*w.f.shared, idle, t)) << "no password";
    }
}

TEST_F(Tick, ASuspendLogsTheResumeRetriesFiveSecondsLaterAndTrimsOnlyWhenBothClocksCountedIt)
{
    struct Case {
        const char* name;
        std::chrono::seconds wall;
        std::chrono::seconds monotonic;
        const char* line;
        bool trim;
    };
    // The message gives the whole time away and the part that only the wall clock saw. A wall jump
    // of 1200 s gives 1200 and 1200; an advance of both clocks by 1200 s gives 1200 and 0.
    const Case cases[] = {
        {"20 min the clock did not count", 1200s, 0s,
         "resumed from suspend (1200 s away, 1200 s of it not counted by the clock); retrying failed pages in 5 s",
         false},
        {"20 min both clocks counted", 0s, 1200s,
         "resumed from suspend (1200 s away, 0 s of it not counted by the clock); retrying failed pages in 5 s", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // In the second case this download has had no progress for 1200 s, far beyond the three
        // minutes after which an ordinary tick fails it. The resume must leave it active.
        w.loaded_download();
        Housekeeping hk(w.f.app);
        auto start = w.now();
        // advance moves both clocks, while jump_wall moves the wall clock alone; the two together
        // build both kinds of suspend.
        w.f.system.sim_clock().advance(c.monotonic);
        w.f.system.sim_clock().jump_wall(c.wall);
        hk.tick(start);
        auto logs = w.new_logs();
        EXPECT_EQ(World::count_with(logs, c.line), 1u);
        EXPECT_EQ(w.f.shared->downloads.at(0).state, "active") << "no download failed as stale";
        // The retry sleeps on the simulated clock in the background. If the clock moved before
        // that sleep had begun, the 5 s would be counted from a later time and the checks below
        // would miss it.
        ASSERT_TRUE(w.f.system.sim_clock().wait_for_sleepers(1));
        // 4999 ms and then 1 ms put the check on both sides of the 5 s delay.
        w.f.system.sim_clock().advance(4999ms);
        EXPECT_EQ(w.traced("retry failed pages"), 0u);
        w.f.system.sim_clock().advance(1ms);
        w.f.finish_background_work();
        EXPECT_EQ(w.traced("retry failed pages"), 1u);
        EXPECT_EQ(w.traced("trim session caches"), c.trim ? 1u : 0u);
    }
}

TEST_F(Tick, AnOrdinaryTickNoticesNoResumeAndTrimsOnceADay)
{
    Housekeeping hk(f.app);
    auto start = now();
    f.system.sim_clock().advance(10s);
    hk.tick(start);
    f.finish_background_work();
    EXPECT_EQ(count_with(new_logs(), "resumed from suspend"), 0u);
    EXPECT_EQ(traced("trim session caches"), 0u);
    // With the first 10 s this makes 86,400 s, one day. The start stamp is taken again after the
    // jump, so the next tick itself spans only 10 s and does not take the day for a suspend.
    f.system.sim_clock().advance(86'390s);
    start = now();
    f.system.sim_clock().advance(10s);
    hk.tick(start);
    f.finish_background_work();
    EXPECT_EQ(traced("trim session caches"), 1u);
}

TEST_F(Tick, TheLiveCodeGoesOnceItsExpiryIsNotLaterThanNow)
{
    struct Case {
        platform::Clock::Duration expires_in;
        bool kept;
    };
    // An expiry equal to the present time already counts as over; one millisecond later is kept.
    const Case cases[] = {{-1s, false}, {0s, false}, {1ms, true}, {90s, true}};
    for (const auto& c : cases) {
        World w;
        Housekeeping hk(w.f.app);
        auto start = w.now();
        w.f.system.sim_clock().advance(10s);
        {
            auto guard = w.f.shared->lock();
            // Set after the 10 s advance, with no clock change before the tick, so that 0s falls
            // exactly on the time at which the tick looks. The guard ends with the block, leaving
            // the lock free for the tick.
            w.f.shared->live_code = LiveCode{"a", "482913", w.f.system.clock().monotonic() + c.expires_in};
        }
        hk.tick(start);
        auto guard = w.f.shared->lock();
        EXPECT_EQ(w.f.shared->live_code.has_value(), c.kept)
            << std::chrono::duration_cast<std::chrono::milliseconds>(c.expires_in).count() << " ms";
    }
}

TEST_F(Tick, TheTrayMenuIsRefreshedOnceATimedPauseHasEnded)
{
    {
        auto guard = f.shared->lock();
        // The pause ends 60,000 ms from now: 50 s remain at the first tick, and at the second, 70
        // s in, it has been over for 10 s.
        f.shared->state.settings.dnd_until = now_ms(f.system.clock()) + 60'000;
    }
    build_tray(f.app, std::nullopt);
    auto icon = f.system.sim_tray().icon(TRAY_ID);
    ASSERT_TRUE(icon);
    // Reads the model last given to the tray under that record's own mutex, which is separate from
    // the state lock.
    auto paused_in_menu = [&] {
        auto record = tray_values(f.app).tray();
        std::lock_guard lock(record->last_model_mutex);
        return record->last_model.paused;
    };
    ASSERT_TRUE(paused_in_menu());
    Housekeeping hk(f.app);

    auto start = now();
    f.system.sim_clock().advance(10s);
    hk.tick(start);
    // Menu changes go through the main loop, so it is pumped before the menu is read.
    f.system.sim_loop().run_pending();
    EXPECT_TRUE(paused_in_menu()) << "the pause runs on";
    // Kept so that the end of the pause can be shown to set the menu exactly once more.
    auto menus = icon->menus_set();

    f.system.sim_clock().advance(50s);
    start = now();
    f.system.sim_clock().advance(10s);
    hk.tick(start);
    // Background work goes first and the loop second, so that whatever the work has posted is run
    // as well.
    f.finish_background_work();
    f.system.sim_loop().run_pending();
    EXPECT_FALSE(paused_in_menu()) << "the menu offers the pause again";
    EXPECT_EQ(icon->menus_set(), menus + 1);
}

TEST(TickWait, EndsWhenTheWallClockPassesItsDueTimeAndAfterTenSecondsWhenTheClockGoesBack)
{
    struct Case {
        const char* name;
        std::chrono::seconds jump;
        std::chrono::milliseconds then_advance;
    };
    // A jump forward passes the due time at once and needs no advance. After a jump back the due
    // time is an hour further off, so the 10 s bound on the monotonic clock has to end the wait.
    const Case cases[] = {{"+5 min", 300s, 0ms}, {"-1 h", -3600s, 10'000ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        Housekeeping hk(w.f.app);
        std::atomic<bool> done{false};
        auto begun = w.f.system.clock().monotonic();
        std::thread waiter([&] {
            (void)hk.wait();
            done = true;
        });
        // The wall clock may only jump once the waiter is asleep; otherwise wait would work out
        // its due time from the clock already moved.
        ASSERT_TRUE(w.f.system.sim_clock().wait_for_sleepers(1));
        w.f.system.sim_clock().jump_wall(c.jump);
        if (c.then_advance > 0ms) {
            w.f.system.sim_clock().advance(c.then_advance - 1ms);
            EXPECT_FALSE(done.load()) << "the wall moved back: the monotonic bound holds";
            w.f.system.sim_clock().advance(1ms);
        }
        // For the forward jump nothing else moves the clock, so this returns only if the jump by
        // itself woke the waiter.
        waiter.join();
        EXPECT_EQ(w.f.system.clock().monotonic() - begun, c.then_advance);
    }
}

TEST_F(Tick, AutoLockAfterASuspendDespiteRecentInputAndAfterIdleOnlyWithoutACall)
{
    struct Case {
        const char* name;
        std::chrono::seconds suspend;
        std::chrono::seconds idle;
        bool capturing;
        bool locks;
    };
    const Case cases[] = {
        {"suspended 10 min, input 1 s ago", 600s, 1s, false, true},
        {"idle 10 min in a call", 0s, 600s, true, false},
        {"idle 10 min", 0s, 600s, false, true},
        {"idle 1 min", 0s, 60s, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.set_lock(5);
        w.f.with_record("a", [&](ServiceRuntime& r) { r.capturing = c.capturing; });
        Housekeeping hk(w.f.app);
        auto start = w.now();
        w.f.system.sim_clock().advance(10s);
        // This first tick leaves the wall time that the next one measures from. After the 600 s
        // jump and the 10 s advance the gap is 610 s, above the 300 s limit, so input 1 s ago does
        // not prevent the lock.
        hk.tick(start);
        auto locked = [&w] {
            auto guard = w.f.shared->lock();
            return w.f.shared->locked;
        };
        ASSERT_FALSE(locked());
        start = w.now();
        // A jump of 0 s leaves an ordinary 10 s tick, so in the other three cases the idle time
        // alone decides.
        w.f.system.sim_clock().jump_wall(c.suspend);
        w.f.system.sim_clock().advance(10s);
        w.f.system.set_input_idle(c.idle);
        hk.tick(start);
        EXPECT_EQ(locked(), c.locks);
    }
}

TEST_F(Tick, MinimisingPutsTheWindowAwayAndWindowBackUndoesIt)
{
    auto main = f.system.sim_window("main");
    auto chrome = f.system.sim_webview("chrome");
    ASSERT_TRUE(main && chrome);
    Housekeeping hk(f.app);
    auto start = now();
    f.system.sim_clock().advance(10s);
    // A tick with the window still in place comes first, so that the next one sees a change.
    hk.tick(start);
    ASSERT_TRUE(main->minimize());
    start = now();
    f.system.sim_clock().advance(10s);
    hk.tick(start);
    f.system.sim_loop().run_pending();
    // A minimised window still reports itself as visible, so the tick has to ask for both.
    EXPECT_EQ(count_with(new_logs(), "window put away (visible true, minimized true)"), 1u);
    EXPECT_TRUE(f.shared->housekeeping.put_away);
    EXPECT_EQ(chrome->memory_target(), platform::MemoryTarget::low);
    EXPECT_TRUE(chrome_hidden());

    start = now();
    f.system.sim_clock().advance(10s);
    hk.tick(start);
    // new_logs returns only lines since its last call, so this looks at the second put-away tick
    // alone.
    EXPECT_EQ(count_with(new_logs(), "window put away"), 0u) << "logged once, when it changed";

    auto generation = f.shared->housekeeping.window_generation;
    // Undoes all that the tick set: the flag, the monotonic stamp and the low memory target. It
    // also raises the generation by one, which a tick under way uses to notice it.
    window_back(f.app);
    f.system.sim_loop().run_pending();
    EXPECT_FALSE(f.shared->housekeeping.put_away);
    EXPECT_FALSE(f.shared->put_away_time);
    EXPECT_EQ(f.shared->housekeeping.window_generation, generation + 1);
    EXPECT_EQ(chrome->memory_target(), platform::MemoryTarget::normal);
    EXPECT_FALSE(chrome_hidden());
    EXPECT_EQ(count_with(new_logs(), "window back: showing the active service"), 1u);
}

TEST_F(Tick, AWindowBackBetweenTheWindowQueryAndTheDecisionsLeavesTheTickUndecided)
{
    Housekeeping hk(f.app);
    f.shared->state.settings.max_background = 0;
    auto start = now();
    f.system.sim_clock().advance(10s);
    std::atomic<bool> ticked{false};
    // The tick waits for the main loop to answer its window queries, so it needs a thread of its
    // own while this one plays the main loop.
    std::thread ticker([&] {
        hk.tick(start);
        ticked = true;
    });
    // The tick's first window question reaches the main loop: the window comes back before it is answered.
    ASSERT_TRUE(f.system.sim_loop().run_until([&] { return f.system.sim_loop().pending() > 0; }));
    // The question is queued but not answered, so the generation rises between the start of the
    // query and the decisions that would rest on it.
    window_back(f.app);
    // run_until can return before the tick is done, so it is called again until then; the tick
    // cannot finish unless its queries are served.
    while (!f.system.sim_loop().run_until([&] { return ticked.load(); }))
        ;
    ticker.join();
    f.system.sim_loop().run_pending();
    // Only a tick that reaches its decisions stamps this field, so an empty value shows that they
    // were dropped.
    EXPECT_FALSE(f.shared->housekeeping.last_tick_wall) << "the tick made no decisions";
}

TEST_F(Tick, ADownloadWithoutProgressForMoreThanThreeMinutesFailsAndIsCancelled)
{
    struct Case {
        std::chrono::seconds since;
        bool fails;
    };
    for (const auto& c : {Case{181s, true}, Case{170s, false}}) {
        SCOPED_TRACE(c.since.count());
        World w;
        w.loaded_download();
        // Moving the stamp back and not the clock keeps this an ordinary tick: a real wait of 181
        // s could be taken for a suspend, which leaves downloads alone.
        w.f.shared->downloads.at(0).progress_at = w.f.system.clock().monotonic() - c.since;
        Housekeeping hk(w.f.app);
        auto start = w.now();
        hk.tick(start);
        const auto& row = w.f.shared->downloads.at(0);
        EXPECT_EQ(row.state, c.fails ? "failed" : "active");
        EXPECT_EQ(row.finished.has_value(), c.fails);
    }
}

TEST_F(Tick, IconChangesAreWrittenAtMostOnceAMinuteAndAFailedWriteIsRetried)
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/ombrix-icons-XXXXXX";
    std::filesystem::path folder = mkdtemp(pattern);
    f.app.config_folder = folder;
    f.with_record("a", [](ServiceRuntime& r) { r.favicon = "data:image/png;base64,AA=="; });
    FaultyFileOps files;
    bool fail = false;
    int failed_writes = 0;
    files.write_fault = [&](const std::filesystem::path&) -> std::optional<IoError> {
        // The increment counts each refused write and its comparison always holds, so `fail` alone
        // decides. An empty result lets the write through.
        if (fail && ++failed_writes > 0)
            return IoError{IoErrorKind::other, 28, "No space left on device"};
        return std::nullopt;
    };
    Housekeeping hk(f.app, files);
    auto icons = folder / "icons.json";
    auto tick_after = [&](std::chrono::seconds d) {
        auto start = now();
        f.system.sim_clock().advance(d);
        hk.tick(start);
    };
    // Opens the file anew each time; a file that does not exist yet reads as an empty string.
    auto written_text = [&] {
        std::ifstream in(icons);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    mark_icons_dirty();
    tick_after(10s);
    EXPECT_EQ(written_text(), R"({"a":"data:image/png;base64,AA=="})");
    f.with_record("b", [](ServiceRuntime& r) { r.favicon = "data:image/png;base64,BB=="; });
    mark_icons_dirty();
    // Six ticks of 10 s end exactly 60 s after the first write, which is still too early; the next
    // tick, at 70 s, is the first to try.
    for (int i = 0; i < 6; ++i)
        tick_after(10s);
    EXPECT_EQ(written_text().find("BB=="), std::string::npos) << "60 s after the first write";
    fail = true;
    tick_after(10s);
    EXPECT_EQ(failed_writes, 1) << "70 s after the first write";
    EXPECT_EQ(written_text().find("BB=="), std::string::npos);
    // The icons are not marked dirty again, so the later write shows that a failed one keeps them
    // due. Counted from the first write, the failure comes at 70 s, nothing is written up to 130
    // s, and the retry succeeds at 140 s.
    fail = false;
    for (int i = 0; i < 6; ++i)
        tick_after(10s);
    EXPECT_EQ(written_text().find("BB=="), std::string::npos) << "the retry waits its minute too";
    tick_after(10s);
    EXPECT_NE(written_text().find("BB=="), std::string::npos);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace ombrix
