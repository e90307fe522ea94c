/*
 * Runs real threads and checks what they report about themselves: name, stack size, and whether
 * they are the main thread. Results come back through captured references, which are read only
 * after a join or through atomics. The last test checks that a `Thread` joins whatever it gives
 * up.
 */
#include "platform/threads.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

namespace ombrix::platform {
namespace {

// Runs `body` on a spawned thread and waits for it.
void run_spawned(std::string name, std::size_t stack_bytes, std::function<void()> body)
{
    // A failed ASSERT leaves only this helper, so the calling test goes on and fails on its own
    // checks.
    auto thread = spawn_thread(std::move(name), stack_bytes, std::move(body));
    ASSERT_TRUE(thread.has_value()) << thread.error();
    thread->join();
}

struct NameCase {
    const char* given;
    const char* seen;
};

TEST(Threads, SpawnedThreadCarriesItsNameCutToTheSystemLimit)
{
    const NameCase cases[] = {
        {"saver", "saver"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"hibernator-housekeeping", "hibernator-hous"},
        // "é" takes bytes 15 and 16: it is left out whole rather than cut in half.
        {"fourteen-bytes\xc3\xa9", "fourteen-bytes"},
    };
    for (const auto& c : cases) {
        std::string seen;
        // Reading `seen` afterwards needs no lock, since the helper has joined the thread that
        // wrote it.
        run_spawned(c.given, 0, [&] { seen = current_thread_name(); });
        EXPECT_EQ(seen, c.seen) << c.given;
    }
}

TEST(Threads, NamesTheCallingThread)
{
    std::string seen;
    // A plain std::thread shows that naming works on threads `spawn_thread` did not create, and
    // keeps the test's own thread from being renamed.
    std::thread plain([&] {
        set_current_thread_name("main-watch");
        seen = current_thread_name();
    });
    plain.join();
    EXPECT_EQ(seen, "main-watch");
}

TEST(Threads, HonoursTheStackSize)
{
    // 8 << 20 is 8 MiB.
    constexpr std::size_t STACK = 8u << 20;
    std::size_t seen = 0;
    run_spawned("big-stack", STACK, [&] {
        pthread_attr_t attr;
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &seen);
        pthread_attr_destroy(&attr);
    });
    EXPECT_GE(seen, STACK);
    // The system may round the size up, so up to 1 MiB more is accepted.
    EXPECT_LT(seen, STACK + (1u << 20));
}

TEST(Threads, RefusedStackSizeAnswersTheSystemsReason)
{
    bool ran = false;
    // One byte is below the system's minimum, so setting the attribute fails with EINVAL before a
    // thread is created.
    auto thread = spawn_thread("tiny", 1, [&] { ran = true; });
    ASSERT_FALSE(thread.has_value());
    EXPECT_EQ(thread.error(), std::strerror(EINVAL));
    EXPECT_FALSE(ran);
}

TEST(Threads, TellsTheProcessMainThreadApart)
{
    // Holds because the tests run on the process's first thread.
    EXPECT_TRUE(is_process_main_thread());
    // Starts as true so that a body which never ran would fail the check.
    bool spawned_is_main = true;
    run_spawned("worker", 0, [&] { spawned_is_main = is_process_main_thread(); });
    EXPECT_FALSE(spawned_is_main);
}

TEST(Threads, OwnerJoinsOnDestructionAndOnReassignment)
{
    // Declared outside the block so that both outlive the threads using them.
    std::atomic<int> finished = 0;
    std::atomic<bool> release_second = false;
    {
        auto first = spawn_thread("first", 0, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++finished;
        });
        ASSERT_TRUE(first.has_value());
        Thread owner = std::move(*first);
        EXPECT_TRUE(owner.joinable());

        auto second = spawn_thread("second", 0, [&] {
            while (!release_second)
                std::this_thread::yield();
            ++finished;
        });
        ASSERT_TRUE(second.has_value());
        owner = std::move(*second);
        // The assignment has to join the first thread before it returns. The second cannot have
        // counted yet, as it spins until the flag below is set, so the count is exactly 1.
        EXPECT_EQ(finished.load(), 1);
        // Must come before the block ends: the owner's destructor joins the second thread and
        // would otherwise wait forever.
        release_second = true;
    }
    EXPECT_EQ(finished.load(), 2);

    Thread empty;
    EXPECT_FALSE(empty.joinable());
    // Joining an owner without a thread does nothing.
    empty.join();
}

} // namespace
} // namespace ombrix::platform
