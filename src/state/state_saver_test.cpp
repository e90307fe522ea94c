/*
 * Runs the real saver thread on real files in a scratch folder, but on simulated time that the
 * test moves by hand. A test sends requests, waits until the saver is inside a given sleep or
 * wait, looks at the files and notices while it stands still, and then advances the clock to let
 * it go on. The block numbers follow from the saver's loop: each round is one wait for work and
 * one pause after the save. The last two tests need no thread and use a clock that steps on by
 * itself.
 */
#include "state/state_saver.h"

#include "state/backup_folder.h"
#include "state/daily_backup.h"
#include "state/faulty_file_ops.h"
#include "state/save_state.h"
#include "state/state_files_test_support.h"
#include "state/test_notes.h"
#include "state/write_atomic.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <deque>
#include <thread>

namespace ombrix {
namespace {

using namespace state_files_testing;
using namespace std::chrono_literals;
using platform::sim::SimClock;
using testing_notes::notes_of;

// The application record as the saver sees it.
class TestSource final : public SaveSource {
public:
    explicit TestSource(SimClock& clock) : m_clock(clock) {}

    // Counts each text taken, which is how the tests count save attempts, failed ones included.
    std::string state_text() override
    {
        std::lock_guard lock(mutex);
        ++texts;
        if (!slow.empty()) {
            // Moves the clock while the text is being made, so the delay shows up as the saver's
            // wait for the app lock.
            m_clock.advance(slow.front());
            slow.pop_front();
        }
        return state_json_compact(state);
    }
    std::optional<SaveTexts> save_texts() override
    {
        std::lock_guard lock(mutex);
        ++texts;
        // No texts is how the source says that saving is off.
        if (!saving)
            return std::nullopt;
        return SaveTexts{state_json_compact(state), icons};
    }
    void post_notice(std::string_view text) override
    {
        std::lock_guard lock(mutex);
        notices.emplace_back(text);
    }

    void set_state(AppState next)
    {
        std::lock_guard lock(mutex);
        state = std::move(next);
    }
    // Answers a copy made under the mutex, since the saver may add a notice at the same time.
    std::vector<std::string> notices_so_far()
    {
        std::lock_guard lock(mutex);
        return notices;
    }

    // Each method above holds this. The tests also touch the fields directly, but only while the
    // saver is blocked or no thread is running.
    std::mutex mutex;
    AppState state = state_with_services(1);
    std::string icons = R"({"svc-0":"data:image/png;base64,AA=="})";
    bool saving = true;
    std::atomic<int> texts{0};
    // How long each of the next texts takes to make.
    std::deque<platform::Clock::Duration> slow;
    std::vector<std::string> notices;

private:
    SimClock& m_clock;
};

// The sim clock, counting the saver's sleeps and waits so that a test knows where the saver stands.
class CountingClock final : public platform::Clock {
public:
    explicit CountingClock(SimClock& sim) : m_sim(sim) {}

    Instant monotonic() const override { return m_sim.monotonic(); }
    std::uint64_t wall_filetime() const override { return m_sim.wall_filetime(); }
    void sleep_for(Duration d) override
    {
        // Counted before the call, so the number alone does not show that the saver is asleep yet;
        // await_block() checks that separately.
        ++m_blocks;
        m_sim.sleep_for(d);
    }
    bool wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                    const std::function<bool()>& ready) override
    {
        ++m_blocks;
        return m_sim.wait_until(cv, lock, deadline, ready);
    }

    // Blocks the test until the saver is inside its n-th sleep or wait (counted from 1), however long a busy
    // machine takes to get it there; a saver that never gets there is a hang for the test's own time limit.
    void await_block(int n)
    {
        // Count n means that block n-1 is over, so the sleeper found afterwards is in block n.
        // Choose an n at which the saver really stops: a wait that finds a request is counted too,
        // but passes at once.
        while (m_blocks < n)
            std::this_thread::sleep_for(100us);
        ASSERT_TRUE(m_sim.wait_for_sleepers(1));
    }

private:
    SimClock& m_sim;
    std::atomic<int> m_blocks{0};
};

struct SaverTest : ::testing::Test {
    ScratchFolder dir;
    fs::path path = dir / "state.json";
    FaultyFileOps files;
    SimClock sim;
    CountingClock clock{sim};
    std::shared_ptr<SaveRequestQueue> queue = std::make_shared<SaveRequestQueue>();
    std::shared_ptr<TestSource> source = std::make_shared<TestSource>(sim);
    // Uses `files` and `clock` through plain pointers, so it has to be joined before they are
    // destroyed; the destructor sees to that by calling stop().
    std::optional<platform::Thread> thread;

    SaverTest()
    {
        // Backups are named by local date, so the zone is fixed to make noon on 17 December fall
        // on that day on every machine.
        use_utc();
        sim.set_wall_filetime(filetime_of_unix(DEC_17_NOON));
    }
    ~SaverTest() override { stop(); }

    void send(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            queue->send();
    }
    void start()
    {
        // When requests were sent before this, block 1 is a wait that ends at once and block 2 is
        // the pause after the first save.
        auto started = start_state_saver(queue, source, SaverSetup{path, std::nullopt, &files, &clock});
        ASSERT_TRUE(started);
        thread = std::move(*started);
    }
    void stop()
    {
        // The destructor calls this again after a test that has already stopped the saver.
        if (!thread)
            return;
        queue->close();
        // Ends the pause after a save, if the saver is in it.
        sim.advance(AFTER_SAVE_PAUSE);
        // Joins the thread. After this the test can read the source and the files without a lock.
        thread.reset();
    }
};

TEST_F(SaverTest, BurstOfRequestsIsOneSave)
{
    send(50);
    start();
    clock.await_block(2); // the pause after the first save
    stop();
    EXPECT_EQ(source->texts, 1);
    EXPECT_EQ(read_text(path), state_json_compact(source->state));
}

TEST_F(SaverTest, RequestsDuringASaveCostOneMore)
{
    send(25);
    start();
    clock.await_block(2);
    // The saver stands in its pause, so the new state and the 25 requests gather there. Block 3 is
    // the wait that finds them and block 4 the pause after the one save they cost.
    source->set_state(state_with_services(2));
    send(25);
    sim.advance(AFTER_SAVE_PAUSE);
    clock.await_block(4); // the pause after the second save
    stop();
    EXPECT_EQ(source->texts, 2);
    EXPECT_EQ(read_text(path), state_json_compact(state_with_services(2)));
}

TEST_F(SaverTest, FailingAndRecoveringSavesTellTheUserOnce)
{
    // Atomic because the fault function below reads it on the saver's thread.
    std::atomic<bool> failing = true;
    const fs::path temp = temp_path_for(path);
    files.flush_fault = [&](const fs::path& p) -> std::optional<IoError> {
        // Limited to the temporary file of state.json, so that flushes of other files, such as the
        // backups, don't fail with it.
        if (failing && p == temp)
            return FaultyFileOps::disk_full();
        return std::nullopt;
    };
    const std::string error = FaultyFileOps::disk_full().display();
    const std::string cannot = "Ombrix can’t save your changes (" + error + "). They’ll be lost when it closes.";
    const std::string again = "Ombrix can save your changes again.";

    std::vector<std::string> log = notes_of([&] {
        send();
        start();
        clock.await_block(2); // first save failed
        EXPECT_EQ(source->notices_so_far(), std::vector<std::string>{cannot});

        send();
        sim.advance(AFTER_SAVE_PAUSE);
        clock.await_block(4); // same error on request: nothing new
        EXPECT_EQ(source->notices_so_far().size(), 1u);

        sim.advance(AFTER_SAVE_PAUSE);
        clock.await_block(5); // waiting 30 s
        sim.advance(FAILED_SAVE_RETRY);
        clock.await_block(6); // retried without a request
        // The first save, the requested one and the timed retry each took a fresh text.
        EXPECT_EQ(source->texts, 3);
        EXPECT_FALSE(fs::exists(path));

        failing = false;
        sim.advance(AFTER_SAVE_PAUSE);
        // Still a wait of at most 30 s, as the last save failed. The request sent next ends it
        // early.
        clock.await_block(7);
        send();
        clock.await_block(8);
        EXPECT_EQ(read_text(path), state_json_compact(source->state));

        failing = true;
        sim.advance(AFTER_SAVE_PAUSE);
        clock.await_block(9); // waiting without a limit
        send();
        clock.await_block(10);
        // Stopped inside the collected call, so the thread has ended before the notes are
        // compared.
        stop();
    });
    // Four saves fail but two failure lines appear: the second and third repeat a known error, and
    // the success in between makes the fourth count as new.
    EXPECT_EQ(log, (std::vector<std::string>{"could not save state: " + error, "state saved again",
                                             "could not save state: " + error}));
    EXPECT_EQ(source->notices_so_far(), (std::vector<std::string>{cannot, again, cannot}));
    EXPECT_EQ(read_text(path), state_json_compact(source->state)) << "the failed save kept the file";
}

TEST_F(SaverTest, SlowSavesAreLoggedByTheirBand)
{
    const auto line = [](int ms) {
        return fmt::format("state save took {} ms: 0 waiting for the save lock, {} for the app lock, 0 writing, 0 "
                           "after (the daily backup, a notice)",
                           ms, ms);
    };
    // The second save ends 5.32 s after the first and stays silent. The fifth ends 11.339 s after
    // the first: 10 s of gaps, 0.4 s of pauses and 0.939 s of saves. That is past the 10 s
    // spacing, so it is logged.
    source->slow = {220ms, 220ms, 300ms, 199ms, 220ms};
    source->set_state(state_with_services(0)); // no daily backup
    // The last line comes over 10 s after the first 220 ms line, but not 10 s after the 300 ms one, whose time
    // is not kept.
    const platform::Clock::Duration gaps[] = {5s, 1s, 1s, 3s};

    std::vector<std::string> log = notes_of([&] {
        send();
        start();
        int block = 2;
        clock.await_block(block);
        for (auto gap : gaps) {
            sim.advance(AFTER_SAVE_PAUSE);
            // Each round adds two blocks: this wait without a limit, during which the gap passes,
            // and the pause after the next save.
            clock.await_block(++block);
            sim.advance(gap);
            send();
            clock.await_block(++block);
        }
        stop();
    });
    EXPECT_EQ(log, (std::vector<std::string>{line(220), line(300), line(220)}));
}

TEST_F(SaverTest, DeferredBackupIsWrittenAbout590SecondsLater)
{
    const fs::path todays = daily_backup_path(dir / "backups", "2025-12-17");
    AppState later = state_with_services(2);

    send();
    start();
    clock.await_block(2);
    EXPECT_EQ(read_text(todays), daily_backup_text(source->state));

    sim.advance(AFTER_SAVE_PAUSE);
    clock.await_block(3);
    sim.advance(10s - AFTER_SAVE_PAUSE);
    source->set_state(later);
    send();
    clock.await_block(4); // saved 10 s after the backup: deferred
    EXPECT_EQ(read_text(path), state_json_compact(later));
    EXPECT_EQ(read_text(todays), daily_backup_text(state_with_services(1)));

    sim.advance(AFTER_SAVE_PAUSE);
    clock.await_block(5); // waiting for a request at most until the deferred backup is due
    // This brings the clock to 599.1 s after the first backup, with the old text still in place.
    // One more second makes it 600.1 s, past the time the deferred backup is due.
    sim.advance(589s);
    EXPECT_EQ(read_text(todays), daily_backup_text(state_with_services(1)));
    sim.advance(1s);
    // The saver enters its next wait only after the backup step, so the file can be read once this
    // returns.
    clock.await_block(6); // the backup was written; waiting again, now without a limit
    EXPECT_EQ(read_text(todays), daily_backup_text(later));
    EXPECT_EQ(source->texts, 2) << "the deferred backup makes no save";
}

TEST_F(SaverTest, SaveStateWritesBothFilesUnlessSavingIsOff)
{
    // Everything runs on the test's own thread, where nobody could advance a simulated clock
    // during a sleep.
    SteppingClock steps;
    save_state(*source, path, files, steps);
    EXPECT_EQ(read_text(path), state_json_compact(source->state));
    EXPECT_EQ(read_text(dir / "icons.json"), source->icons);
    EXPECT_EQ(files.flushes, 1) << "icons.json is a cache and goes unflushed";

    source->set_state(state_with_services(3));
    files.flush_fault = FaultyFileOps::fail_always(temp_path_for(path), FaultyFileOps::disk_full());
    source->icons = "{}";
    auto log = notes_of([&] { save_state(*source, path, files, steps); });
    EXPECT_EQ(log, std::vector<std::string>{"could not save state: " + FaultyFileOps::disk_full().display()});
    EXPECT_EQ(read_text(dir / "icons.json"), "{}") << "written after a failed state.json too";
    // Unlike the saver thread, save_state() logs the failure and posts no notice.
    EXPECT_TRUE(source->notices_so_far().empty());

    files.flush_fault = nullptr;
    source->saving = false;
    save_state(*source, path, files, steps);
    // The file still holds the one service of the first call: the second call failed and the third
    // wrote nothing.
    EXPECT_EQ(read_text(path), state_json_compact(state_with_services(1)));
}

TEST(SaveRequestQueue, WaitsAndCloses)
{
    SteppingClock clock;
    SaveRequestQueue queue;
    // An empty queue: the clock jumps to the deadline, so the timeout comes without real waiting.
    EXPECT_EQ(queue.wait(clock, clock.monotonic() + 1s), SaveRequestReceiver::Wait::timeout);
    queue.send();
    queue.send();
    queue.close();
    queue.send();
    EXPECT_EQ(queue.wait(clock, std::nullopt), SaveRequestReceiver::Wait::request) << "waiting requests first";
    // Two, not three: the request sent after close() is not counted.
    EXPECT_EQ(queue.take_all(), 2u);
    EXPECT_EQ(queue.wait(clock, std::nullopt), SaveRequestReceiver::Wait::closed);
}

} // namespace
} // namespace ombrix
