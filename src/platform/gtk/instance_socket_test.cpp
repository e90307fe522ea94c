/*
 * Exercises both ends of the single-instance socket, mostly within one process. The fixture gives
 * each test a temporary folder and collects the log lines. A server here answers from sources on
 * the default main context, so a client that waits for its answer has to run on a worker thread
 * while the test's thread turns that context; while_serving arranges this. The tests with another
 * user start a probe program under a different user id and read its first line of output to learn
 * the outcome.
 */
#include "platform/gtk/instance_socket.h"

#include "platform/gtk/launch_message.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::string_view ID = "app.ombrix.test.SingleInstance";
// The nobody account of Debian.
constexpr uid_t OTHER_UID = 65534;

class InstanceSocketTest : public ::testing::Test {
protected:
    InstanceSocketTest()
    {
        // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/ombrix-instance-test-XXXXXX";
        m_folder = ::mkdtemp(pattern);
    }
    ~InstanceSocketTest() override { fs::remove_all(m_folder); }

    fs::path socket_path() const { return m_folder / (std::string(ID) + ".sock"); }

    LogSink log()
    {
        // The line is copied into a string, since a view need not outlive the call. The sink holds
        // `this`, so it must not be called after the fixture is gone.
        return [this](std::string_view line) { m_log.emplace_back(line); };
    }

    // Runs `work` on a thread of its own while this thread serves the main context, as the running
    // instance's main thread does, until the work is done.
    template <class F>
    void while_serving(F work)
    {
        std::atomic<bool> done = false;
        std::thread worker([&] {
            work();
            done = true;
            // Without this the loop could sleep on in its blocking iteration after the work is
            // done. The flag is set first, so the woken loop sees it, and a wake-up sent just
            // before the loop blocks is not lost.
            g_main_context_wakeup(nullptr);
        });
        while (!done)
            g_main_context_iteration(nullptr, TRUE);
        worker.join();
        // Runs whatever is already ready without blocking, so that handlers and log lines still
        // due from the last exchange come before the test's checks.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    fs::path m_folder;
    std::vector<std::string> m_log;
};

TEST_F(InstanceSocketTest, TheFirstClaimListensOnAPrivateSocketAndALaterOneHandsItsLaunchOver)
{
    // Needs no lock: the handler runs on the main context, which this same thread turns inside
    // while_serving.
    std::vector<SecondLaunch> received;
    auto first = claim_instance(m_folder, ID, {{"ombrix"}, "/a"},
                                [&](SecondLaunch launch) { received.push_back(std::move(launch)); }, log());
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->role, InstanceRole::first);
    ASSERT_TRUE(first->server);
    struct stat st {};
    // Uses lstat, so that a symbolic link at the path would not pass for the socket it points to.
    ASSERT_EQ(::lstat(socket_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The last argument is no valid UTF-8, which shows that arguments travel as bytes.
    const SecondLaunch later{{"/usr/bin/ombrix", "--service", "Mail", "\xff"}, "/home/b"};
    std::optional<std::expected<InstanceClaim, std::string>> second;
    // Called directly on this thread, the claim would wait for an answer that this thread itself
    // has to give.
    while_serving([&] { second = claim_instance(m_folder, ID, later, nullptr, log()); });
    ASSERT_TRUE(second->has_value()) << second->error();
    EXPECT_EQ((*second)->role, InstanceRole::handed);
    EXPECT_FALSE((*second)->server);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].args, later.args);
    EXPECT_EQ(received[0].working_folder, later.working_folder);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(InstanceSocketTest, ASocketFileNobodyListensOnIsTakenOver)
{
    // What a crashed first instance leaves behind: the file without a listener.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // Closing the descriptor left the file in place, so connecting is refused; for never.sock
    // there is no file at all. Both have to read as nobody listening, not as an error.
    EXPECT_EQ(hand_over(socket_path(), {{"ombrix"}, "/"}), HandOverStatus::nobody_listening);
    EXPECT_EQ(hand_over(m_folder / "never.sock", {{"ombrix"}, "/"}), HandOverStatus::nobody_listening);

    auto claim = claim_instance(m_folder, ID, {{"ombrix"}, "/"}, nullptr, log());
    ASSERT_TRUE(claim.has_value()) << claim.error();
    EXPECT_EQ(claim->role, InstanceRole::first);
}

TEST_F(InstanceSocketTest, TheServerRemovesItsOwnSocketFileButNotOneThatReplacedIt)
{
    auto old_server = InstanceServer::listen(socket_path(), nullptr, log());
    ASSERT_TRUE(old_server.has_value());
    // The arrow reaches the unique_ptr inside the expected, so this destroys the server and not
    // just the result.
    old_server->reset();
    EXPECT_FALSE(fs::exists(socket_path()));

    auto replaced = InstanceServer::listen(socket_path(), nullptr, log());
    ASSERT_TRUE(replaced.has_value());
    // Puts a new socket file at the same path while the earlier server still lives. That server
    // must then leave the file alone when it is destroyed, or the newer one could no longer be
    // reached.
    auto newer = InstanceServer::listen(socket_path(), nullptr, log());
    ASSERT_TRUE(newer.has_value());
    replaced->reset();
    EXPECT_TRUE(fs::exists(socket_path()));
}

TEST_F(InstanceSocketTest, AMalformedMessageIsDroppedUnansweredAndLogged)
{
    bool launched = false;
    auto server = InstanceServer::listen(socket_path(), [&](SecondLaunch) { launched = true; }, log());
    ASSERT_TRUE(server.has_value());
    std::optional<ssize_t> answered;
    while_serving([&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket_path().c_str());
        // A failed assertion returns from the lambda alone, so while_serving still ends;
        // `answered` then stays empty and fails the check below.
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // The first byte already differs from the magic, so decode_launch says malformed instead
        // of incomplete, and the server need not wait for more.
        ASSERT_EQ(::send(fd, "HELLO", 5, MSG_NOSIGNAL), 5);
        char byte = 0;
        // Blocks until the server acts: 0 means it closed the connection, 1 would mean it sent a
        // byte.
        answered = ::recv(fd, &byte, 1, 0);
        ::close(fd);
    });
    EXPECT_EQ(answered, 0); // closed without the accepted byte
    EXPECT_FALSE(launched);
    EXPECT_EQ(m_log, (std::vector<std::string>{"second launch ignored: its message was malformed"}));
}

// --- another user: needs root (to act as someone else) and setpriv

class OtherUserTest : public InstanceSocketTest {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp and keeps the test body from running.
        if (::geteuid() != 0 || !g_find_program_in_path("setpriv"))
            GTEST_SKIP() << "needs root and setpriv to act as another user";
        // The other user must reach the socket: the folder is opened up, as a careless setup might do.
        ::chmod(m_folder.c_str(), 0755);
    }

    std::vector<std::string> as_other_user(const std::string& mode)
    {
        // The supplementary groups are cleared too, so the probe keeps no group rights of root's.
        return {"setpriv", "--reuid=" + std::to_string(OTHER_UID), "--regid=" + std::to_string(OTHER_UID),
                "--clear-groups", OMBRIX_HAND_OVER_PROBE, mode, socket_path().string()};
    }

    // Starts `argv` and answers its first line of output, serving the main context meanwhile.
    std::string first_line_of(std::vector<std::string> argv, GPid* pid_out = nullptr)
    {
        // Holds pointers into the strings of `argv`, which is taken by value so that they are
        // writable and live through the spawn. The list must end in a null pointer.
        std::vector<char*> raw;
        for (auto& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        GPid pid = 0;
        gint out = -1;
        GError* error = nullptr;
        // The child is left unreaped so that its pid stays valid for waitpid in reap().
        bool started = g_spawn_async_with_pipes(nullptr, raw.data(), nullptr,
                                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                                                nullptr, nullptr, &pid, nullptr, &out, nullptr, &error);
        EXPECT_TRUE(started) << (error ? error->message : "");
        g_clear_error(&error);
        if (!started)
            return {};
        std::string line;
        // Reads one byte at a time and stops at the newline, because a listening probe keeps
        // running and its output would not come to an end. The read blocks, and a sending probe
        // may be waiting for the server in this process, hence the worker.
        while_serving([&] {
            char c = 0;
            while (::read(out, &c, 1) == 1 && c != '\n')
                line.push_back(c);
        });
        ::close(out);
        // A caller that asks for the pid takes the child over and has to call reap() itself.
        if (pid_out)
            *pid_out = pid;
        else
            reap(pid);
        return line;
    }

    void reap(GPid pid)
    {
        while_serving([&] {
            int status = 0;
            ::waitpid(pid, &status, 0);
        });
        g_spawn_close_pid(pid);
    }
};

TEST_F(OtherUserTest, ALaunchFromAnotherUserIsRefusedAndLogged)
{
    bool launched = false;
    auto server = InstanceServer::listen(socket_path(), [&](SecondLaunch) { launched = true; }, log());
    ASSERT_TRUE(server.has_value());
    ::chmod(socket_path().c_str(), 0666);

    // The folder's mode 0755 and the socket's 0666 let the other user connect, so the refusal
    // comes from the user id check and not from file permissions.
    EXPECT_EQ(first_line_of(as_other_user("send")), "refused");
    EXPECT_FALSE(launched);
    EXPECT_EQ(m_log, (std::vector<std::string>{"second launch refused: it came from another user (uid " +
                                               std::to_string(OTHER_UID) + ")"}));
}

TEST_F(OtherUserTest, ALaunchIsNotHandedToAnInstanceOfAnotherUser)
{
    ::chown(m_folder.c_str(), OTHER_UID, OTHER_UID);
    GPid pid = 0;
    // The folder now belongs to the other user, so the probe can create its socket there. Waiting
    // for its line makes sure the socket exists before its mode is changed and the launch is sent.
    ASSERT_EQ(first_line_of(as_other_user("listen"), &pid), "listening");
    ::chmod(socket_path().c_str(), 0666);

    auto handed = hand_over(socket_path(), {{"ombrix", "--quit"}, "/"});
    ::kill(pid, SIGTERM);
    reap(pid);
    // Checked after the child has ended, because a failed assertion leaves the test at once and
    // would leave the probe running.
    ASSERT_FALSE(handed.has_value());
    EXPECT_NE(handed.error().find("belongs to another user"), std::string::npos) << handed.error();
}

} // namespace
} // namespace ombrix::platform::gtk
