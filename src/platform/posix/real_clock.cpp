/*
 * Reads and waits on the system's clocks. Plain waits run on steady_clock, so setting the wall
 * clock does not move them, while wall time passes through `filetime_from_timespec` into 100 ns
 * ticks. `wait_wall` uses both: a kernel timer watches the wall clock for the due time and the
 * monotonic clock limits the whole wait.
 */
#include "platform/posix/real_clock.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <thread>

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ombrix::platform::posix {

namespace {
constexpr std::int64_t TICKS_PER_SECOND = 10'000'000;
constexpr std::int64_t NANOSECONDS_PER_TICK = 100;
} // namespace

// With `nsec` never negative, dropping the part below a tick rounds down before 1970 too: sec -1
// and nsec 999'999'900 give -10,000,000 + 9,999,999, one tick before the epoch.
std::uint64_t filetime_from_timespec(std::int64_t sec, std::int64_t nsec)
{
    // 128-bit arithmetic: seconds times ticks overflows 64 bits for clocks far off, and such a value must
    // clamp, not wrap into a plausible date.
    __int128 ticks = static_cast<__int128>(sec) * TICKS_PER_SECOND + nsec / NANOSECONDS_PER_TICK
                     + static_cast<__int128>(FILETIME_UNIX_EPOCH);
    if (ticks < 0)
        return 0;
    if (ticks > static_cast<__int128>(std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ticks);
}

Clock::Instant RealClock::monotonic() const
{
    return std::chrono::steady_clock::now();
}

std::uint64_t RealClock::wall_filetime() const
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return filetime_from_timespec(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::int64_t>(ts.tv_nsec));
}

void RealClock::sleep_for(Duration d)
{
    std::this_thread::sleep_for(d);
}

bool RealClock::wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Instant deadline,
                           const std::function<bool()>& ready)
{
    // The predicate is checked with the lock held, before sleeping and after each wake, and its
    // last result is the answer, so a condition already true wins over a deadline already past.
    return cv.wait_until(lock, deadline, ready);
}

// True means the due time or the bound was reached, without telling which; false means the timer
// could not be used.
bool RealClock::wait_wall(std::uint64_t due, Duration bound)
{
    // The subtraction below is unsigned and would wrap for an earlier time.
    if (due < FILETIME_UNIX_EPOCH)
        return false;
    int fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (fd < 0)
        return false;
    std::uint64_t since_epoch = due - FILETIME_UNIX_EPOCH;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(since_epoch / TICKS_PER_SECOND);
    // Example: 15,000,000 ticks since the epoch give 1 s and 5,000,000 * 100 = 500,000,000 ns.
    spec.it_value.tv_nsec = static_cast<long>((since_epoch % TICKS_PER_SECOND) * NANOSECONDS_PER_TICK);
    // Taken once, outside the loop, so that signals and rearming do not lengthen the bound.
    auto end = monotonic() + bound;
    bool ok = true;
    bool armed = false;
    for (;;) {
        if (!armed) {
            // An absolute time already past expires at once. CANCEL_ON_SET makes the read below
            // fail with ECANCELED when the wall clock jumps.
            if (timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
                ok = false;
                break;
            }
            armed = true;
        }
        // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait before its
        // bound.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(end - monotonic()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        // poll takes an int, so a longer wait is cut into pieces; a timeout goes round again and
        // measures what is left.
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            continue;
        std::uint64_t expirations = 0;
        if (::read(fd, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations))
            break;
        if (errno == ECANCELED) {
            // A jump to or past the due time counts as reaching it.
            if (wall_filetime() >= due)
                break;
            armed = false;
            continue;
        }
        if (errno != EAGAIN && errno != EINTR) {
            ok = false;
            break;
        }
    }
    ::close(fd);
    return ok;
}

Clock& real_clock()
{
    // Never destroyed: detached or late threads may read the clock during static destruction.
    static RealClock* const clock = new RealClock;
    return *clock;
}

} // namespace ombrix::platform::posix
