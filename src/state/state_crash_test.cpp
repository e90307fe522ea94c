// A process killed in the middle of saving must leave state.json as one complete state, never a mix or a
// prefix: a child saves in a loop and is killed at random moments.

#include "platform/posix/real_clock.h"
#include "state/file_ops.h"
#include "state/state_files_test_support.h"
#include "state/write_atomic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

namespace ombrix {
namespace {

using namespace state_files_testing;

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
    int changed = 0;
    std::string previous = texts[0];
    for (int kill_number = 0; kill_number < KILLS; ++kill_number) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (std::size_t i = static_cast<std::size_t>(kill_number);; ++i)
                (void)write_file_locked(path, texts[i % texts.size()], real_file_ops(), platform::posix::real_clock());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        const std::string now = read_text(path);
        ASSERT_NE(std::find(texts.begin(), texts.end(), now), texts.end())
            << "after kill " << kill_number << " state.json holds " << now.size() << " bytes of no saved state";
        changed += now != previous;
        previous = now;
    }
    EXPECT_GT(changed, KILLS / 10) << "the child hardly ever saved before it was killed";
}

} // namespace
} // namespace ombrix
