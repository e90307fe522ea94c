/*
 * Waits for save requests, takes the current text from the source, writes it under the save lock
 * and hands the same text to the daily backups, then pauses and starts again. The outcome of one
 * round sets the next wait: a failed save limits it to the retry time, a deferred backup limits it
 * to the time that backup is due, and otherwise it has no limit. The loop's own state belongs to
 * the one thread that runs it and needs no lock.
 */
#include "state/state_saver.h"

#include "base/log.h"
#include "platform/posix/real_clock.h"
#include "state/daily_backup.h"
#include "state/write_atomic.h"

#include <fmt/format.h>

#include <mutex>

namespace ombrix {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Instant = platform::Clock::Instant;
using Duration = platform::Clock::Duration;

// A save under 200 ms is not logged, one from 200 ms to just under 250 ms gets at most one line
// per 10 s, and one of 250 ms or more is logged each time.
constexpr Duration SLOW_SAVE_BAND = 200ms;
constexpr Duration ALWAYS_LOGGED_SAVE = 250ms;
constexpr auto SLOW_SAVE_BAND_SPACING = 10s;

// Cuts off fractions, so the logged parts can add up to less than the total: 100.6 ms and 110.6 ms
// show as 100 and 110, their sum as 211.
std::int64_t whole_ms(Duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

class Saver {
public:
    Saver(SaveRequestReceiver& requests, SaveSource& source, const SaverSetup& setup)
        : m_requests(requests), m_source(source), m_path(setup.state_path),
          m_files(setup.files ? *setup.files : real_file_ops()),
          m_clock(setup.clock ? *setup.clock : platform::posix::real_clock()),
          m_backups(setup.state_path, setup.version_start_time, m_files, m_clock)
    {
    }

    void run()
    {
        while (wait_for_work()) {
            // Requests are taken before the state is read. One that arrives during the save stays
            // queued and causes another save; emptying the queue afterwards could lose a change
            // made after the text was taken.
            m_requests.take_all();
            // Set only after save() returns, because saving_failed() and saved() read it as the
            // outcome of the save before.
            m_last_failed = !save();
            m_clock.sleep_for(AFTER_SAVE_PAUSE);
        }
    }

private:
    struct Deferred {
        std::string text;
        Instant due;
    };

    // False when the channel is closed.
    bool wait_for_work()
    {
        while (true) {
            // A timeout counts as work here, which gives the retry without a request. A deferred
            // backup is not looked at while saving fails; the next good save replaces it with
            // newer text.
            if (m_last_failed)
                return m_requests.wait(m_clock, m_clock.monotonic() + FAILED_SAVE_RETRY) !=
                       SaveRequestReceiver::Wait::closed;
            if (!m_deferred)
                return m_requests.wait(m_clock, std::nullopt) != SaveRequestReceiver::Wait::closed;
            switch (m_requests.wait(m_clock, m_deferred->due)) {
            case SaveRequestReceiver::Wait::request:
                return true;
            case SaveRequestReceiver::Wait::closed:
                return false;
            case SaveRequestReceiver::Wait::timeout: {
                // Written without save_lock: it touches only the backups folder.
                std::string text = std::move(m_deferred->text);
                // The text is copied, not moved: the order in which arguments are evaluated is not
                // fixed, and a move could empty it before step() reads it. If step() answers
                // another wait, the text is deferred again; otherwise the wait has no limit.
                defer(text, m_backups.step(text));
                break;
            }
            }
        }
    }

    void defer(std::string text, std::optional<Duration> wait)
    {
        if (wait)
            m_deferred = Deferred{std::move(text), m_clock.monotonic() + *wait};
        else
            m_deferred.reset();
    }

    // True when state.json was written.
    bool save()
    {
        const Instant t0 = m_clock.monotonic();
        std::unique_lock save(save_lock());
        const Instant locked = m_clock.monotonic();
        // Read with the save lock held, so no other holder of that lock can write a newer state
        // between this read and the write below.
        std::string text = m_source.state_text();
        const Instant writing = m_clock.monotonic();
        auto written = write_file_locked(m_path, text, m_files, m_clock);
        const Instant wrote = m_clock.monotonic();
        if (!written)
            saving_failed(written.error().display());
        else
            saved(std::move(text));
        const Instant done = m_clock.monotonic();
        log_if_slow(done - t0, locked - t0, writing - locked, wrote - writing, done - wrote, done);
        return written.has_value();
    }

    void saving_failed(const std::string& error)
    {
        // The log gets a line when the error text changes, the user one notice per run of
        // failures. Two different errors in a row give two lines and one notice.
        if (error != m_last_logged_error) {
            log_line(fmt::format("could not save state: {}", error));
            m_last_logged_error = error;
        }
        if (!m_last_failed)
            m_source.post_notice(
                fmt::format("Ombrix can’t save your changes ({}). They’ll be lost when it closes.", error));
    }

    void saved(std::string text)
    {
        if (m_last_failed) {
            log_line("state saved again");
            m_source.post_notice("Ombrix can save your changes again.");
        }
        // Forgotten on success, so that the same error is logged again if it returns later.
        m_last_logged_error.clear();
        auto wait = m_backups.step(text);
        defer(std::move(text), wait);
    }

    void log_if_slow(Duration total, Duration lock_wait, Duration app_lock, Duration write, Duration after,
                     Instant now)
    {
        if (total < SLOW_SAVE_BAND)
            return;
        if (total < ALWAYS_LOGGED_SAVE) {
            if (m_last_band_line && now - *m_last_band_line < SLOW_SAVE_BAND_SPACING)
                return;
            // Only lines from this band set the time; a 300 ms save does not hold back a 220 ms
            // line after it.
            m_last_band_line = now;
        }
        log_line(fmt::format("state save took {} ms: {} waiting for the save lock, {} for the app lock, {} writing, "
                             "{} after (the daily backup, a notice)",
                             whole_ms(total), whole_ms(lock_wait), whole_ms(app_lock), whole_ms(write),
                             whole_ms(after)));
    }

    SaveRequestReceiver& m_requests;
    SaveSource& m_source;
    fs::path m_path;
    FileOps& m_files;
    platform::Clock& m_clock;
    // Must stay declared after m_files and m_clock: members are initialised in declaration order,
    // and this one is built from both.
    DailyBackups m_backups;

    bool m_last_failed = false;
    std::string m_last_logged_error;
    std::optional<Deferred> m_deferred;
    std::optional<Instant> m_last_band_line;
};

} // namespace

void run_state_saver(SaveRequestReceiver& requests, SaveSource& source, const SaverSetup& setup)
{
    Saver(requests, source, setup).run();
}

std::expected<platform::Thread, std::string> start_state_saver(std::shared_ptr<SaveRequestReceiver> requests,
                                                               std::shared_ptr<SaveSource> source,
                                                               SaverSetup setup)
{
    // The thread shares ownership of the receiver and the source, so the references in the saver
    // stay valid until it ends. The files and clock in `setup` are plain pointers and must outlive
    // the thread.
    return platform::spawn_thread(std::string(SAVER_THREAD_NAME), 0,
                                  [requests = std::move(requests), source = std::move(source),
                                   setup = std::move(setup)] { run_state_saver(*requests, *source, setup); });
}

std::uint64_t wall_time_of(fs::file_time_type time)
{
    auto since_unix = std::chrono::file_clock::to_sys(time).time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_unix).count();
    std::int64_t sec = ns / 1'000'000'000;
    std::int64_t nsec = ns % 1'000'000'000;
    // Division rounds toward zero, so a time before 1970 leaves a negative remainder. For -1.5 s,
    // -1 and -500,000,000 become -2 and 500,000,000.
    if (nsec < 0) {
        nsec += 1'000'000'000;
        --sec;
    }
    return platform::posix::filetime_from_timespec(sec, nsec);
}

} // namespace ombrix
