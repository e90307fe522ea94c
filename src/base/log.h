#pragma once

// The one log of the process: every message goes to standard error and, once the start-up sequence has
// named the log folder, to "ombrix.log" there, one line per message, rotated past 1 MiB. No levels, no
// buffering: a line is on disk before log_line returns, even if the process dies next.

#include "platform/clock.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace ombrix {

inline constexpr std::uint64_t LOG_ROTATE_ABOVE_BYTES = 1'048'576;
inline constexpr std::string_view LOG_FILE_NAME = "ombrix.log";
inline constexpr std::string_view OLD_LOG_FILE_NAME = "ombrix.old.log";

// The log's state. The process has one (process_log()); tests make their own with a sim clock and a
// folder of their own.
class Logger {
public:
    using Instant = platform::Clock::Instant;
    using Duration = platform::Clock::Duration;

    // `clock` null means the real clock. The standard-error copy of every line goes to `echo_fd`.
    explicit Logger(const platform::Clock* clock = nullptr, int echo_fd = 2);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Never fails and never reports: every failure on the way to the file is swallowed. Takes only the log
    // lock, so it may be called while holding any other lock.
    void line(std::string_view msg);

    // Both are set once per run; later calls change nothing and answer false.
    bool set_folder(std::filesystem::path folder);
    bool set_startup_line(std::string text);

    // Takes the origin of the milliseconds field unless it was taken already (the first line takes it
    // itself when nobody did).
    void mark_start();

    // Null restores the real clock. The origin of the milliseconds field is taken anew from the new clock,
    // since instants of two clocks cannot be compared.
    void set_clock(const platform::Clock* clock);
    const platform::Clock& clock() const;

    // The rate-limited half of the hold-time rule keeps its last instant here.
    void report_lock_hold(Duration hold, std::source_location where);

private:
    Instant start();
    void echo(std::string_view msg) const;

    std::atomic<const platform::Clock*> m_clock;
    int m_echo_fd;
    // Nanoseconds of the clock's epoch, or NO_START until the origin is taken.
    std::atomic<std::int64_t> m_start_ns;

    // The log lock: held from the size check to the closing of the file for one line.
    std::mutex m_file_mutex;
    // Written once under m_file_mutex before m_has_folder is published; read-only from then on.
    std::filesystem::path m_log_path;
    std::filesystem::path m_old_path;
    std::filesystem::path m_folder;
    std::atomic<bool> m_has_folder{false};
    std::optional<std::string> m_startup_line; // under m_file_mutex

    // lock_log_limiter: taken alone, for one call of lock_log_allowed.
    std::mutex m_limiter_mutex;
    std::optional<Instant> m_limiter_last;
};

// The process's logger; never destroyed, so threads still running at exit may log.
Logger& process_log();

void log_line(std::string_view msg);
void set_log_folder(std::filesystem::path folder);
void set_startup_line(std::string text);
void mark_process_start();
void set_log_clock(const platform::Clock* clock);
const platform::Clock& log_clock();

// True when a rate-limited "app lock held" line may be written now, and then `now` is stored in `last`:
// the first time, or when `now` is at least 10 s after `last`. The caller holds lock_log_limiter.
bool lock_log_allowed(std::optional<platform::Clock::Instant>& last, platform::Clock::Instant now);

// The part of a source path behind its last "/" or "\".
std::string_view source_file_name(std::string_view path);

// The hold-time rule for one hold of the state lock, on the process log: under 100 ms nothing; from 250 ms
// always; in between at most one line in any 10 s, shared by all holders.
void report_lock_hold(platform::Clock::Duration hold, std::source_location where);

// Holds a mutex and applies the hold-time rule when it lets go. The hold is timed with the logger's clock
// from the moment the mutex is acquired; `where` is the holder's place in the source.
class MeasuredLock {
public:
    explicit MeasuredLock(std::mutex& mutex, std::source_location where = std::source_location::current(),
                          Logger& logger = process_log());
    // Also counts the hold in `holds` (the holder's thread-local count) until it is released.
    MeasuredLock(std::mutex& mutex, int* holds, std::source_location where);
    ~MeasuredLock() { unlock(); }
    MeasuredLock(const MeasuredLock&) = delete;
    MeasuredLock& operator=(const MeasuredLock&) = delete;

    // Releases early; the destructor then does nothing.
    void unlock();
    bool owns_lock() const { return m_mutex != nullptr; }

private:
    std::mutex* m_mutex;
    int* m_holds = nullptr;
    Logger* m_logger;
    std::source_location m_where;
    platform::Clock::Instant m_acquired;
};

inline MeasuredLock measured_lock(std::mutex& mutex, std::source_location where = std::source_location::current())
{
    return MeasuredLock(mutex, where);
}

} // namespace ombrix
