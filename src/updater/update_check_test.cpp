/*
 * Runs the update command against a feed server on this machine and compares its answer with the
 * slot, update.bin, the events sent and the recorded status. A fixture offers a release, and
 * command() runs the check on the calling thread, so every effect is there when it returns.
 * PlainServer adds an unencrypted server that counts its connections, to show what was fetched
 * without TLS. The offers rely on a running version for which 0.1.0 is no news and 0.2.0 is.
 */
#include "updater/update_check.h"

#include "updater/staged_update.h"
#include "updater/updater_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace ombrix::updater {
namespace {

using testing::Emitted;
using testing::TestKey;
using testing::UpdaterFixture;

// Any bytes will do: the checks here store and compare the package but never start it.
const std::string PACKAGE = "MZ the installer of 0.2.0";

// The command as the chrome calls it, its blocking part run right here.
std::expected<std::string, std::string> command(App& app)
{
    return check_for_updates(app, [](auto job) { return job(); });
}

// A plain HTTP server on 127.0.0.1 that answers each request for one of its paths with that body, and counts
// the connections it was asked for.
class PlainServer {
public:
    explicit PlainServer(std::map<std::string, std::string> bodies) : m_bodies(std::move(bodies))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the system picks a free one and tests running side by side do
        // not clash.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        // Overwrites the address with the bound one, the only way to learn the port that was
        // picked.
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        m_port = ntohs(address.sin_port);
        // Started last, once the socket listens, because serve() uses it at once.
        m_thread = std::thread([this] { serve(); });
    }
    // The thread holds `this`, so the object must stay where it was made.
    PlainServer(const PlainServer&) = delete;
    PlainServer& operator=(const PlainServer&) = delete;
    ~PlainServer()
    {
        // The order matters: stop the loop, wait for the thread, and only then close the socket it
        // polls.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    std::string url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}/{}", m_port, path); }
    int connections() const { return m_connections; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The wait is cut to 50 ms so that the loop looks at m_stop again; a plain blocking
            // accept would leave the destructor waiting in join.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            // Counted before anything is read, so a connection counts even if its request is
            // answered with 404.
            ++m_connections;
            std::string request;
            char buffer[1024];
            // One read may bring only part of the request, so reading goes on until the blank line
            // that ends the headers.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::read(c, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // In "GET /pkg.bin HTTP/1.1" the first space is at 3; starting at 5 skips the slash,
            // and the cut at the next space leaves "pkg.bin", the form the map's keys have.
            std::string path = request.substr(request.find(' ') + 2);
            path = path.substr(0, path.find(' '));
            auto body = m_bodies.find(path);
            std::string answer = body == m_bodies.end()
                                     ? std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                                     : fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n{}",
                                                   body->second.size(), body->second);
            (void)::write(c, answer.data(), answer.size());
            ::close(c);
        }
    }

    std::map<std::string, std::string> m_bodies;
    int m_fd = -1;
    int m_port = 0;
    // Atomic, like the counter below, because the test's thread and the server's thread both use
    // it.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

TEST(UpdateCheck, AGoodReleaseIsDownloadedVerifiedAndStaged)
{
    UpdaterFixture f("good");
    f.offer("0.2.0", PACKAGE);
    EXPECT_EQ(command(f.app), "ready");
    EXPECT_EQ(testing::file_bytes(f.update_bin()), PACKAGE);
    EXPECT_EQ(f.staged(), "0.2.0");
    EXPECT_EQ(downloaded_version(), "0.2.0");
    // The whole list is compared, so a second or a missing event fails the test too.
    EXPECT_EQ(f.emitted(), (std::vector<Emitted>{{"update-ready", R"({"version":"0.2.0","onQuit":false})"}}));
    auto signed_by = signed_with();
    ASSERT_TRUE(signed_by);
    EXPECT_EQ(signed_by->version, "0.2.0");
    // The fixture's own key signed the release, so chosen_key settles on the main key and no
    // second reading takes place.
    EXPECT_FALSE(signed_by->backup);
}

TEST(UpdateCheck, FailuresGiveTheirSentenceAndLeaveTheStagedUpdateAlone)
{
    // A key made on the spot has its own random id, which neither configured key carries.
    TestKey foreign;
    // `arrange` runs after 0.2.0 has been staged and spoils the next check; `sentence` is what the
    // user must then read.
    struct Case {
        const char* name;
        std::function<void(UpdaterFixture&)> arrange;
        const char* sentence;
    };
    const Case cases[] = {
        {"a foreign key", [&](UpdaterFixture& f) { f.offer("0.3.0", PACKAGE, foreign, "0.3.0"); },
         "The update’s signature didn’t match"},
        {"signed for another version", [](UpdaterFixture& f) { f.offer("0.3.0", PACKAGE, f.key, "0.2.0"); },
         "The update’s signature didn’t match"},
        {"a flipped byte",
         [](UpdaterFixture& f) {
             // The release is signed with the package intact, and the file is replaced afterwards.
             f.offer("0.3.0", PACKAGE);
             std::string flipped = PACKAGE;
             // Index 4 is the h of "MZ the"; flipping its lowest bit makes it an i. The length
             // stays the same, so only the signature can tell.
             flipped[4] ^= 1;
             testing::put_file(f.server.root / "pkg.bin", flipped);
         },
         "The update’s signature didn’t match"},
        {"a manifest answered with 500", [](UpdaterFixture& f) { f.use_feed("status/500/manifest.json"); },
         "The update server offered no update"},
        {"a package answered with 500", [](UpdaterFixture& f) { f.offer("0.3.0", PACKAGE, f.key, "0.3.0", "status/500/pkg.bin"); },
         "Couldn’t reach the update server"},
        {"a manifest that is not JSON", [](UpdaterFixture& f) { testing::put_file(f.server.root / "manifest.json", "{\"version\":"); },
         "The update server’s answer wasn’t readable"},
        {"a package over http",
         [](UpdaterFixture& f) {
             f.offer("0.3.0", PACKAGE);
             auto m = nlohmann::json::parse(testing::file_bytes(f.server.root / "manifest.json"));
             // run_check refuses this by its scheme, before any connection for the package. Its
             // plain text failure is what reads as "The check didn’t finish".
             m["platforms"]["windows-x86_64"]["url"] = fmt::format("http://127.0.0.1:{}/pkg.bin", f.server.port);
             testing::put_file(f.server.root / "manifest.json", m.dump());
         },
         "The check didn’t finish"},
        {"a redirect to http", [](UpdaterFixture& f) { f.offer("0.3.0", PACKAGE, f.key, "0.3.0", "to-http/pkg.bin"); },
         "Couldn’t reach the update server"},
        {"a feed whose certificate is not trusted",
         [](UpdaterFixture& f) {
             f.offer("0.3.0", PACKAGE);
             auto config = feed_config();
             // The server's certificate comes from an authority made for this run, so without the
             // file nothing vouches for it and the TLS connection fails.
             config.ca_file.reset();
             replace_feed_config(config);
         },
         "Couldn’t reach the update server"},
        {"update.bin cannot be written",
         [](UpdaterFixture& f) {
             f.offer("0.3.0", PACKAGE);
             std::filesystem::create_directories(f.update_bin().parent_path() / "update.json.tmp");
         },
         "The update couldn’t be saved"},
    };
    for (const auto& c : cases) {
        UpdaterFixture f("failures");
        // Content unlike PACKAGE, so the comparison below would notice if the failed check had
        // overwritten update.bin.
        f.offer("0.2.0", "the staged 0.2.0");
        ASSERT_EQ(command(f.app), "ready") << c.name;
        // Drops the update-ready event of the staging, so the empty list below speaks for the
        // failing check alone.
        f.forget_emitted();
        c.arrange(f);
        EXPECT_EQ(command(f.app), std::unexpected(std::string(c.sentence))) << c.name;
        EXPECT_EQ(f.staged(), "0.2.0") << c.name;
        EXPECT_EQ(testing::file_bytes(f.update_bin()), "the staged 0.2.0") << c.name;
        EXPECT_TRUE(f.emitted().empty()) << c.name;
        auto status = check_status();
        EXPECT_TRUE(status.failing_since) << c.name;
        ASSERT_TRUE(status.reason) << c.name;
        // The status holds the sentence with a small first letter; check_task capitalises it for
        // the user.
        EXPECT_EQ(capitalize_first(*status.reason), c.sentence) << c.name;
    }
}

// Insecure transport lets the package come over plain http; the feed that names it never does.
TEST(UpdateCheck, TheFeedIsNeverFetchedOverHttpEvenWhenThePackageMayBe)
{
    UpdaterFixture f("plain feed");
    f.offer("0.3.0", PACKAGE);
    const std::string manifest = testing::file_bytes(f.server.root / "manifest.json");
    PlainServer plain({{"manifest.json", manifest}, {"pkg.bin", PACKAGE}});
    // Only the package's URL is changed in the manifest. The signature covers the package and its
    // trusted comment, so it still holds.
    auto m = nlohmann::json::parse(manifest);
    m["platforms"]["windows-x86_64"]["url"] = plain.url("pkg.bin");
    testing::put_file(f.server.root / "manifest.json", m.dump());
    // The last argument allows insecure transport, and https_required then lets the http URL pass.
    f.use_feed("manifest.json", {}, true);
    EXPECT_EQ(command(f.app), "ready") << "the package over http";
    // One connection, for the package; the manifest itself still came over HTTPS.
    EXPECT_EQ(plain.connections(), 1);

    // A copy of the configuration in force, so insecure transport stays allowed for both endpoints
    // below.
    auto config = feed_config();
    // Two ways to reach plain http: an endpoint that is http itself, and an HTTPS one that
    // redirects there. The plain server does have a manifest to give, so a refusal cannot be put
    // down to a missing file.
    for (const auto& endpoint : {plain.url("manifest.json"), f.server.url("to-http/manifest.json")}) {
        config.endpoints = {endpoint};
        replace_feed_config(config);
        EXPECT_EQ(command(f.app), std::unexpected(std::string("Couldn\u2019t reach the update server"))) << endpoint;
    }
    // Still the one connection from the package above.
    EXPECT_EQ(plain.connections(), 1) << "the plain server was never asked for the feed";
}

TEST(UpdateCheck, NothingOfferedForThisSystemIsNoUpdateAndWithdrawsTheStagedOne)
{
    UpdaterFixture f("withdrawn");
    f.offer("0.2.0", PACKAGE);
    ASSERT_EQ(command(f.app), "ready");
    f.forget_emitted();
    // A newer release, but with an entry for another platform only, which the feed reports as no
    // update and not as a failure.
    f.offer("0.3.0", PACKAGE, f.key, "0.3.0", "pkg.bin", "linux-x86_64");
    EXPECT_EQ(command(f.app), "current");
    EXPECT_FALSE(f.staged());
    EXPECT_FALSE(std::filesystem::exists(f.update_bin()));
    // The order follows run_check: the held version is cleared first, then discard_update
    // announces that the staged one is gone.
    EXPECT_EQ(f.emitted(), (std::vector<Emitted>{{"update-held", "null"}, {"update-gone", "null"}}));
    // Finding nothing to offer is a successful check, so no failure time is set.
    EXPECT_FALSE(check_status().failing_since);
}

TEST(UpdateCheck, TheSameVersionAgainIsReadyWithoutASecondDownload)
{
    UpdaterFixture f("again");
    f.offer("0.2.0", PACKAGE);
    ASSERT_EQ(command(f.app), "ready");
    f.forget_emitted();
    // A second download would find no package.
    std::filesystem::remove(f.server.root / "pkg.bin");
    EXPECT_EQ(command(f.app), "ready");
    // The check returns as soon as it finds the version in the slot, before the step that sends
    // update-ready.
    EXPECT_TRUE(f.emitted().empty());
}

TEST(UpdateCheck, AnOlderOrEqualVersionIsCurrent)
{
    // Equal, older, and a pre-release, which semantic versioning places before 0.1.0 itself.
    for (const char* version : {"0.1.0", "0.0.9", "0.1.0-rc.1"}) {
        UpdaterFixture f("older");
        f.offer(version, PACKAGE);
        EXPECT_EQ(command(f.app), "current") << version;
        EXPECT_FALSE(std::filesystem::exists(f.update_bin())) << version;
    }
}

TEST(UpdateCheck, TheBackupKeyVerifiesWhatItSigned)
{
    UpdaterFixture f("backup");
    TestKey backup;
    // The fixture's key stays the main one and the new key is set as backup, so the match has to
    // come from the signature's key id.
    f.use_feed("manifest.json", backup.public_key());
    f.offer("0.2.0", PACKAGE, backup, "0.2.0");
    EXPECT_EQ(command(f.app), "ready");
    auto signed_by = signed_with();
    ASSERT_TRUE(signed_by);
    EXPECT_TRUE(signed_by->backup);
    // The slot is read directly here, so its lock must be held for as long as the update is looked
    // at.
    std::lock_guard lock(update_slot().mutex);
    ASSERT_TRUE(update_slot().update);
    // Shows that the second reading took the first one's place: the staged update carries the key
    // that has to verify it later.
    EXPECT_EQ(update_slot().update->pubkey, backup.public_key());
}

TEST(UpdateCheck, APackageBuildLeavesTheUpdateToThePackageManager)
{
    UpdaterFixture f("held");
    // For this kind run_check stops once the version is known, before any download; the held
    // version is what turns its false into "available".
    f.system.set_bundle_kind(platform::BundleKind::deb);
    f.offer("0.2.0", PACKAGE);
    EXPECT_EQ(command(f.app), "available");
    EXPECT_EQ(held_version(), "0.2.0");
    EXPECT_FALSE(std::filesystem::exists(f.update_bin()));
    EXPECT_EQ(f.emitted(), (std::vector<Emitted>{{"update-held", "\"0.2.0\""}}));
}

TEST(UpdateCheck, ASecondCheckWhileOneRunsIsRefused)
{
    UpdaterFixture f("twice");
    f.offer("0.2.0", PACKAGE);
    // Written by the other thread and read only after join, so it needs no lock of its own.
    std::expected<std::string, std::string> first;
    // Declared outside the block so that it is joined after the slot's lock is gone; joining
    // inside would wait for a check that waits for that lock.
    std::thread running;
    {
        // The first check stops where it looks at the slot, with its flag set.
        std::unique_lock hold(update_slot().mutex);
        running = std::thread([&] { first = command(f.app); });
        // The limit keeps the test from hanging if the flag is never set; the checks below then
        // fail instead.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!check_running().load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // This call is turned away at the flag before it reaches the slot, so it does not block on
        // the lock this thread holds.
        EXPECT_EQ(command(f.app), std::unexpected(std::string(ALREADY_CHECKING)));
    }
    running.join();
    EXPECT_EQ(first, "ready");
}

TEST(UpdateCheck, TheStatusKeepsTheFirstFailureAndASuccessEndsIt)
{
    UpdaterFixture f("status");
    f.use_feed("status/500/manifest.json");
    // The simulated clock gives each check a known time: 1,000,000 ms for the first failure,
    // 2,000,000 for the second, 3,000,000 for the success.
    f.system.sim_clock().set_wall_filetime(unix_ms_to_filetime(1'000'000));
    (void)command(f.app);
    // The first failure sets update_failed, which is a change and asks for one save.
    EXPECT_EQ(f.saves->take_all(), 1u);
    f.system.sim_clock().set_wall_filetime(unix_ms_to_filetime(2'000'000));
    (void)command(f.app);
    // The second failure keeps the time of the first, so the shared state is equal and no save is
    // asked for.
    EXPECT_EQ(f.saves->take_all(), 0u) << "nothing changed";
    {
        // Released before the next command, since record_outcome locks the same shared state.
        auto guard = f.shared->lock();
        EXPECT_EQ(f.shared->state.update_failed, 1'000'000u);
        EXPECT_FALSE(f.shared->state.update_ok);
    }
    EXPECT_EQ(check_status().reason, "the update server offered no update");

    f.use_feed("manifest.json");
    // A version that is not newer still makes the check a success, which is enough to end the
    // failure.
    f.offer("0.1.0", PACKAGE);
    f.system.sim_clock().set_wall_filetime(unix_ms_to_filetime(3'000'000));
    EXPECT_EQ(command(f.app), "current");
    EXPECT_EQ(f.saves->take_all(), 1u);
    auto guard = f.shared->lock();
    // The success clears the failure time and stores its own, both in the single save counted
    // above.
    EXPECT_FALSE(f.shared->state.update_failed);
    EXPECT_EQ(f.shared->state.update_ok, 3'000'000u);
    EXPECT_FALSE(check_status().reason);
}

TEST(UpdateCheck, CapitalizeFirstTakesOneWholeCharacter)
{
    EXPECT_EQ(capitalize_first("the check"), "The check");
    // One character may become two: ß has the capital form SS.
    EXPECT_EQ(capitalize_first("ßtraße"), "SStraße");
    // In UTF-8 é takes two bytes, so changing just the first byte would break the text.
    EXPECT_EQ(capitalize_first("éa"), "Éa");
    EXPECT_EQ(capitalize_first(""), "");
}

} // namespace
} // namespace ombrix::updater
