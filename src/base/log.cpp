/*
 * Puts a message on the echo descriptor and then, once a folder is set, into the log file, which
 * is opened and closed anew for each line. Size check, rotation, opening and writing run under the
 * file mutex, so two threads cannot rotate at once or mix their lines; the clock, the origin and
 * the folder flag are atomics and can be read without it. MeasuredLock leads into the same path:
 * it times a hold, releases its mutex and only then lets report_lock_hold decide whether a line is
 * due.
 */
#include "base/log.h"

#include "base/private_files.h"
#include "base/time.h"
#include "platform/posix/real_clock.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

// The smallest value rather than 0, because 0 can be a real instant of a clock.
constexpr std::int64_t NO_START = std::numeric_limits<std::int64_t>::min();
constexpr auto HOLD_WORTH_LOGGING = 100ms;
constexpr auto HOLD_ALWAYS_LOGGED = 250ms;
constexpr auto HOLD_LINE_INTERVAL = 10s;
constexpr std::string_view ROTATED_SUFFIX = " (logged at start; the log before is ombrix.old.log)";

std::int64_t to_ns(platform::Clock::Instant instant)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(instant.time_since_epoch()).count();
}

// Errors are swallowed: the log has nowhere to report its own failures.
void write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        // A write may take only part of the data; the loop goes on with the rest, and an
        // interrupted call is repeated.
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

Logger::Logger(const platform::Clock* clock, int echo_fd)
    : m_clock(clock ? clock : &platform::posix::real_clock()), m_echo_fd(echo_fd), m_start_ns(NO_START)
{
}

const platform::Clock& Logger::clock() const
{
    return *m_clock.load(std::memory_order_acquire);
}

void Logger::set_clock(const platform::Clock* clock)
{
    const platform::Clock* chosen = clock ? clock : &platform::posix::real_clock();
    m_clock.store(chosen, std::memory_order_release);
    // Stored unconditionally, unlike in mark_start: an origin already taken is replaced.
    m_start_ns.store(to_ns(chosen->monotonic()), std::memory_order_release);
}

void Logger::mark_start()
{
    std::int64_t expected = NO_START;
    // Only the first caller finds NO_START here; a later one, or the loser of a race, leaves the
    // origin as it is.
    m_start_ns.compare_exchange_strong(expected, to_ns(clock().monotonic()), std::memory_order_acq_rel);
}

Logger::Instant Logger::start()
{
    mark_start();
    return Instant(std::chrono::duration_cast<Duration>(
        std::chrono::nanoseconds(m_start_ns.load(std::memory_order_acquire))));
}

bool Logger::set_folder(std::filesystem::path folder)
{
    std::lock_guard lock(m_file_mutex);
    if (m_has_folder.load(std::memory_order_relaxed))
        return false;
    m_log_path = folder / LOG_FILE_NAME;
    m_old_path = folder / OLD_LOG_FILE_NAME;
    m_folder = std::move(folder);
    // Last, after the paths: a thread that sees true in line() without the mutex also sees the
    // finished paths.
    m_has_folder.store(true, std::memory_order_release);
    return true;
}

bool Logger::set_startup_line(std::string text)
{
    std::lock_guard lock(m_file_mutex);
    if (m_startup_line)
        return false;
    m_startup_line = std::move(text);
    return true;
}

void Logger::echo(std::string_view msg) const
{
    std::string text;
    // Eight bytes of prefix and the line feed.
    text.reserve(msg.size() + 9);
    text.append("ombrix: ").append(msg).push_back('\n');
    // One write, so that lines of two threads do not mix on a terminal either.
    write_all(m_echo_fd, text);
}

void Logger::line(std::string_view msg)
{
    echo(msg);
    if (!m_has_folder.load(std::memory_order_acquire))
        return;

    std::lock_guard lock(m_file_mutex);

    bool rotated = false;
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(m_log_path, ec);
    // A missing file sets ec and so never rotates. A file of exactly 1'048'576 bytes is still
    // appended to. The rename replaces an earlier old log; if it fails, the line goes to the big
    // file.
    if (!ec && size > LOG_ROTATE_ABOVE_BYTES) {
        std::filesystem::rename(m_log_path, m_old_path, ec);
        rotated = !ec;
    }

    (void)create_private_folders(m_folder);

    int fd = open_private_file(m_log_path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return;

    const platform::Clock& c = clock();
    // The origin comes before `now`, so the line that takes it shows +0 ms.
    Instant origin = start();
    Instant now = c.monotonic();
    auto elapsed_ms = now > origin ? std::chrono::duration_cast<std::chrono::milliseconds>(now - origin).count() : 0;
    std::string prefix = fmt::format("unix {} +{} ms", unix_seconds(c), elapsed_ms);

    std::string text;
    // The new file starts with the start-up line again, in the same write and with the same prefix
    // as the message.
    if (rotated && m_startup_line)
        text.append(prefix).append(" ").append(*m_startup_line).append(ROTATED_SUFFIX).push_back('\n');
    text.append(prefix).append(" ").append(msg).push_back('\n');
    write_all(fd, text);
    ::close(fd);
}

void Logger::report_lock_hold(Duration hold, std::source_location where)
{
    if (hold < HOLD_WORTH_LOGGING)
        return;
    // Only holds from 100 ms to under 250 ms ask the limiter; longer ones neither need its leave
    // nor move its window.
    if (hold < HOLD_ALWAYS_LOGGED) {
        std::lock_guard lock(m_limiter_mutex);
        if (!lock_log_allowed(m_limiter_last, clock().monotonic()))
            return;
    }
    line(fmt::format("app lock held {} ms by {}:{}", std::chrono::duration_cast<std::chrono::milliseconds>(hold).count(),
                     source_file_name(where.file_name()), where.line()));
}

Logger& process_log()
{
    static Logger* const logger = new Logger;
    return *logger;
}

void log_line(std::string_view msg)
{
    process_log().line(msg);
}

void set_log_folder(std::filesystem::path folder)
{
    process_log().set_folder(std::move(folder));
}

void set_startup_line(std::string text)
{
    process_log().set_startup_line(std::move(text));
}

void mark_process_start()
{
    process_log().mark_start();
}

void set_log_clock(const platform::Clock* clock)
{
    process_log().set_clock(clock);
}

const platform::Clock& log_clock()
{
    return process_log().clock();
}

bool lock_log_allowed(std::optional<platform::Clock::Instant>& last, platform::Clock::Instant now)
{
    // An instant before `last` gives a negative difference and is refused.
    if (!last || now - *last >= HOLD_LINE_INTERVAL) {
        last = now;
        return true;
    }
    return false;
}

std::string_view source_file_name(std::string_view path)
{
    std::size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void report_lock_hold(platform::Clock::Duration hold, std::source_location where)
{
    process_log().report_lock_hold(hold, where);
}

MeasuredLock::MeasuredLock(std::mutex& mutex, std::source_location where, Logger& logger)
    : m_mutex(&mutex), m_logger(&logger), m_where(where)
{
    mutex.lock();
    // Read after lock() returns, so waiting for the mutex does not count as holding it.
    m_acquired = logger.clock().monotonic();
}

MeasuredLock::MeasuredLock(std::mutex& mutex, int* holds, std::source_location where) : MeasuredLock(mutex, where)
{
    m_holds = holds;
    if (m_holds)
        ++*m_holds;
}

void MeasuredLock::unlock()
{
    if (!m_mutex)
        return;
    // Lowered while the mutex is still held.
    if (m_holds)
        --*m_holds;
    // The null pointer marks the lock as released, so a second call returns at once. The report
    // follows the release, which keeps file writing out of the hold.
    std::exchange(m_mutex, nullptr)->unlock();
    m_logger->report_lock_hold(m_logger->clock().monotonic() - m_acquired, m_where);
}

} // namespace ombrix
