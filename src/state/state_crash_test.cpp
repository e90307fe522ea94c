// A process killed in the middle of saving must leave state.json as one complete state, never a mix or a
// prefix: a child saves in a loop and is killed at random moments.

#include "platform/posix/real_clock.h"
#include "state/file_ops.h"
#include "state/state_files_test_support.h"
#include "state/write_atomic.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrix {
namespace {

using namespace state_files_testing;

// Reads exactly `size` bytes; false at the end of the pipe.
bool read_whole(int fd, void* into, std::size_t size)
{
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

TEST(StateFileCrash, KilledSaverLeavesACompleteState)
{
    ScratchFolder dir;
    const fs::path path = dir / "state.json";
    // Of different sizes, so that a torn write would show as a length or content no state has.
    std::vector<std::string> texts;
    for (int i = 0; i < 8; ++i)
        texts.push_back(state_json_compact(state_with_services(40 + 60 * i)));
    ASSERT_TRUE(write_atomic(path, texts[0], true));

    constexpr int KILLS = 220;
    std::mt19937 random(20251217);
    std::uniform_int_distribution<int> delay_us(0, 6000);
    for (int kill_number = 0; kill_number < KILLS; ++kill_number) {
        // The child reports the number of each save it finished; the parent kills only once the child is
        // known to be saving, however slowly a busy machine runs it.
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(reports[0]);
            for (std::uint32_t i = static_cast<std::uint32_t>(kill_number);; ++i) {
                (void)write_file_locked(path, texts[i % texts.size()], real_file_ops(), platform::posix::real_clock());
                (void)!::write(reports[1], &i, sizeof i);
            }
        }
        ::close(reports[1]);
        std::uint32_t done = 0;
        const bool saved_once = read_whole(reports[0], &done, sizeof done);
        if (saved_once)
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        for (std::uint32_t later = 0; read_whole(reports[0], &later, sizeof later);)
            done = later;
        ::close(reports[0]);
        ASSERT_TRUE(saved_once) << "the child ended before its first save";

        // The last save reported, or the one after it when the kill came between its rename and its report.
        const std::string now = read_text(path);
        const std::string& last = texts[done % texts.size()];
        const std::string& next = texts[(done + 1) % texts.size()];
        ASSERT_TRUE(now == last || now == next)
            << "after kill " << kill_number << " state.json holds " << now.size() << " bytes, not save " << done
            << " (" << last.size() << " bytes) nor the one after it (" << next.size() << " bytes)";
    }
}

} // namespace
} // namespace ombrix
