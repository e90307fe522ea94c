// Downloads of a real WebKitGTK view through the download hook, from a server on 127.0.0.1: a large file
// lands whole at the path the hook chose, a refused one leaves nothing anywhere, and one whose connection
// is cut is an interrupted download with no file left behind; one the server sends slowly is seen growing.

#include "desktop_test_support.h"
#include "platform/gtk/desktop_webview.h"
#include "platform/gtk/gobject_ptr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;
namespace fs = std::filesystem;

// The sizes are multiples of the 64 KiB the server sends at a time, so its loops end exactly on
// them. The slow file is 16 chunks of 64 KiB, 1 MiB in all, and takes about 1.6 seconds at 100 ms
// a chunk.
constexpr std::size_t BIG = 64u << 20;
constexpr std::size_t CUT_AT = 1u << 20;
constexpr std::size_t SLOW_CHUNK = 64u << 10;
constexpr std::size_t SLOW_CHUNKS = 16;

// Answers GET /page with a page, /big with a 64 MiB attachment, /cut with the headers of a 4 MiB file of
// which it sends 1 MiB before it closes the connection, and /slow with 1 MiB sent 64 KiB every 100 ms.
class RawServer {
public:
    // The port is left at zero, so the kernel picks a free one and getsockname reads it back. The
    // socket listens before the thread starts, so an early connection waits in the backlog. When
    // bind or listen fails, the port stays 0 and no thread is started.
    RawServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 8) != 0)
            return;
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set first, then shutdown wakes a thread blocked in accept4,
    // which closing the descriptor alone would not do on Linux. The join comes last, so the thread
    // no longer uses the members when they are destroyed.
    ~RawServer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int port() const { return m_port; }

private:
    // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a peer that has
    // gone away into an error instead of a SIGPIPE that would end the test process. The error is
    // not reported, so a caller goes on with its next chunk.
    static void send_all(int fd, const char* data, std::size_t n)
    {
        while (n > 0) {
            auto w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0)
                return;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    // Serves one connection at a time on the server's thread; others wait in the backlog until the
    // current answer is done. The answers announce "Connection: close", so one request per
    // connection is enough.
    void serve()
    {
        while (!m_stop) {
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::string request;
            char buffer[4096];
            // The request may arrive in pieces, so it is collected up to the blank line that ends
            // the headers. A peer that closes early leaves a partial text, which the check below
            // sorts out.
            while (request.find("\r\n\r\n") == std::string::npos) {
                auto n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            // The engine may open a connection it never uses.
            if (!request.starts_with("GET ") || request.find(' ', 4) == std::string::npos) {
                ::close(fd);
                continue;
            }
            // The path lies between the method and the next space: "GET /big HTTP/1.1" gives
            // "/big".
            std::string path = request.substr(4, request.find(' ', 4) - 4);
            if (path == "/page") {
                std::string body = "<!doctype html><title>page</title><p>files</p>";
                std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n\r\n";
                send_all(fd, head.data(), head.size());
                send_all(fd, body.data(), body.size());
            } else if (path == "/slow") {
                std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                   "Content-Disposition: attachment; filename=\"slow.bin\"\r\nConnection: close\r\n"
                                   "Content-Length: " + std::to_string(SLOW_CHUNK * SLOW_CHUNKS) + "\r\n\r\n";
                send_all(fd, head.data(), head.size());
                std::string chunk(SLOW_CHUNK, 's');
                // The flag is checked between chunks, so that the destructor's join need not wait
                // for the rest of the file.
                for (std::size_t i = 0; i < SLOW_CHUNKS && !m_stop; ++i) {
                    send_all(fd, chunk.data(), chunk.size());
                    // The pace of a slow server, not a wait for anything.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } else if (path == "/big" || path == "/cut") {
                // The announced length and the bytes sent are the same for /big. For /cut they are
                // 4 MiB and 1 MiB, so closing the connection leaves 3 MiB missing.
                std::size_t length = path == "/big" ? BIG : 4 * CUT_AT;
                std::size_t sent_until = path == "/big" ? BIG : CUT_AT;
                std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                   "Content-Disposition: attachment; filename=\"data.bin\"\r\nConnection: close\r\n"
                                   "Content-Length: " + std::to_string(length) + "\r\n\r\n";
                send_all(fd, head.data(), head.size());
                std::string chunk(1u << 16, 'z');
                for (std::size_t done = 0; done < sent_until; done += chunk.size())
                    send_all(fd, chunk.data(), chunk.size());
            } else {
                std::string head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                send_all(fd, head.data(), head.size());
            }
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    // Set by the thread that destroys the server and read by the serving one, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// What the view's callbacks have reported so far; the tests wait on these fields. op stays null
// until a download is accepted, which is how the refusal test tells that none was.
struct Seen {
    std::vector<DownloadRequest> asked;
    std::shared_ptr<DownloadOperation> op;
    int progress_events = 0;
    std::vector<std::int64_t> received;
    bool ended = false;
    std::vector<PageLoadEvent> loads;
};

// Gives each test its own server, temporary folder and window. The view's callbacks hold a pointer
// to the fixture and write into m_seen, so the window is destroyed in TearDown, while the fixture
// still exists.
class ViewDownloadTest : public testing::DesktopTest {
protected:
    void SetUp() override
    {
        // GLib allocates the returned path, so it is copied into m_root and then freed.
        char* root = g_dir_make_tmp("view-download-test-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        m_root = root;
        g_free(root);
        fs::create_directories(m_root / "chosen");
        auto window = system().create_window({.label = "main", .title = "Fixture", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed, when there may be no window.
        if (m_window)
            (void)m_window->destroy();
        // With an error code, a file that cannot be removed does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // A service view whose hook answers `answer` (none: refused) and records what it is told.
    std::shared_ptr<WebView> open(std::optional<fs::path> answer)
    {
        // The profile lies beside the "chosen" folder and not in it, so the engine's own files do
        // not disturb the counts of entries there.
        WebViewOptions options{.label = "svc-dl", .url = m_server.url("/page"), .data_folder = m_root / "profile"};
        options.hardware_acceleration = false;
        options.on_page_load = [this](const PageLoadEvent& e) { m_seen.loads.push_back(e); };
        // The answer is captured by value because the hook runs after this function has returned.
        options.on_download_starting = [this, answer](const DownloadRequest& r) {
            m_seen.asked.push_back(r);
            return answer;
        };
        options.on_download_accepted = [this](std::shared_ptr<DownloadOperation> op) {
            m_seen.op = op;
            // The handlers are set as soon as the operation is handed over. An unknown byte count
            // is recorded as -1, which the range check of the slow download rejects instead of
            // overlooking.
            op->set_handlers([this](DownloadOperation& o) {
                                 ++m_seen.progress_events;
                                 m_seen.received.push_back(o.bytes_received().value_or(-1));
                             },
                             [this](DownloadOperation&) { m_seen.ended = true; });
        };
        auto view = system().create_webview(*m_window, std::move(options));
        // The error is read only when the expectation fails, since gtest evaluates the streamed
        // message just then; reading it from a view that was made would be wrong.
        EXPECT_TRUE(view.has_value()) << view.error();
        // Waits for the first page to finish, so that a test's own navigation starts from a
        // settled view and its load events are not mixed with these.
        EXPECT_TRUE(run_until([&] {
            return std::ranges::any_of(m_seen.loads, [](auto& e) { return e.stage == PageLoadStage::finished; });
        }));
        return view ? *view : nullptr;
    }

    // Counts the direct entries and does not descend. With the error code, a folder that cannot be
    // opened gives an end iterator and thus 0, the same as an empty one.
    static std::size_t entries(const fs::path& folder)
    {
        std::error_code ec;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder, ec), fs::directory_iterator()));
    }

    RawServer m_server;
    fs::path m_root;
    std::shared_ptr<Window> m_window;
    Seen m_seen;
};

TEST_F(ViewDownloadTest, ALargeAttachmentLandsWholeAtTheHooksPathAndCanBeMarked)
{
    auto target = m_root / "chosen" / "big.bin";
    auto view = open(target);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->navigate(m_server.url("/big")).has_value());
    ASSERT_TRUE(run_until([&] { return m_seen.ended; }, std::chrono::seconds(120)));
    // Exactly one question to the hook: the navigation became one download and was not asked about
    // twice.
    ASSERT_EQ(m_seen.asked.size(), 1u);
    EXPECT_EQ(m_seen.asked[0].url, m_server.url("/big"));
    // The name comes from the server's Content-Disposition header, while the file lands under the
    // name the hook answered.
    EXPECT_EQ(m_seen.asked[0].proposed_path.filename(), "data.bin");
    EXPECT_EQ(m_seen.op->state(), DownloadState::completed);
    EXPECT_EQ(m_seen.op->result_path(), target);
    // The count is an optional; an empty one compares unequal, so this also checks that it is
    // known.
    EXPECT_EQ(m_seen.op->bytes_received(), static_cast<std::int64_t>(BIG));
    EXPECT_EQ(m_seen.op->total_bytes(), static_cast<std::int64_t>(BIG));
    EXPECT_GT(m_seen.progress_events, 0);
    EXPECT_EQ(fs::file_size(target), BIG);
    // The single entry is the finished file, so no partial file is left beside it.
    EXPECT_EQ(entries(m_root / "chosen"), 1u);

    auto marked = system().mark_from_internet(target, m_server.url("/big"), m_server.url("/page"));
    if (!marked && marked.error() == "operation not supported")
        GTEST_SKIP() << "this file system keeps no user attributes";
    ASSERT_TRUE(marked.has_value()) << marked.error();
    char value[256] = {};
    // getxattr gives the length and adds no terminator, so the value is built from n bytes.
    auto n = ::getxattr(target.c_str(), "user.xdg.origin.url", value, sizeof value - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(value, static_cast<std::size_t>(n)), m_server.url("/big"));
    // On Windows this name would be a stream of the file; here it would be a separate file next to
    // it.
    EXPECT_FALSE(fs::exists(target.string() + ":Zone.Identifier"));
}

TEST_F(ViewDownloadTest, ASlowDownloadIsSeenGrowingAtTheServersPaceAndEndsWhole)
{
    constexpr auto total = static_cast<std::int64_t>(SLOW_CHUNK * SLOW_CHUNKS);
    auto target = m_root / "chosen" / "slow.bin";
    auto view = open(target);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->navigate(m_server.url("/slow")).has_value());
    ASSERT_TRUE(run_until([&] { return m_seen.ended; }, std::chrono::seconds(60)));
    EXPECT_EQ(m_seen.op->state(), DownloadState::completed);
    EXPECT_EQ(m_seen.op->bytes_received(), total);
    EXPECT_EQ(fs::file_size(target), static_cast<std::uintmax_t>(total));
    // The core hears of the file while it is still far from whole, and never of fewer bytes than before.
    EXPECT_TRUE(std::ranges::any_of(m_seen.received, [](std::int64_t n) { return n > 0 && n <= total / 2; }))
        << ::testing::PrintToString(m_seen.received);
    // Equal neighbours pass, so two reports with the same count are allowed but a step back is
    // not.
    EXPECT_TRUE(std::ranges::is_sorted(m_seen.received)) << ::testing::PrintToString(m_seen.received);
    EXPECT_TRUE(std::ranges::all_of(m_seen.received, [](std::int64_t n) { return n >= 0 && n <= total; }));
}

// Gets hold of the engine's own download object, asks it where it wrote, and puts the attribute on
// that path after the end was reported. The file at the hook's path must stay unmarked, which
// would fail if both paths still led to the same file.
TEST_F(ViewDownloadTest, TheEnginesMarkWrittenAfterTheFinishNeverReachesTheFile)
{
    auto target = m_root / "chosen" / "slow.bin";
    auto view = open(target);
    ASSERT_TRUE(view);
    GObjectPtr<WebKitDownload> engine_download;
    WebKitWebContext* context = webkit_web_view_get_context(system().desktop_webview("svc-dl")->native());
    // The unary plus turns the lambda into a plain function pointer, which G_CALLBACK can cast.
    // The address of engine_download travels as the signal's data. Connected before the
    // navigation, so that the start is not missed.
    SignalConnection started(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer data) {
        *static_cast<GObjectPtr<WebKitDownload>*>(data) = GObjectPtr<WebKitDownload>::share(d);
    }), &engine_download);
    ASSERT_TRUE(view->navigate(m_server.url("/slow")).has_value());
    ASSERT_TRUE(run_until([&] { return m_seen.ended; }, std::chrono::seconds(60)));
    ASSERT_EQ(m_seen.op->state(), DownloadState::completed);
    ASSERT_TRUE(engine_download);
    const char* destination = webkit_download_get_destination(engine_download.get());
    ASSERT_NE(destination, nullptr);
    gchar* engine_path = g_filename_from_uri(destination, nullptr, nullptr);
    ASSERT_NE(engine_path, nullptr);
    // The engine's network process writes its mark by this path from a worker thread, at any time after it
    // reported the finish: here it comes after the backend has handed the file over.
    const std::string address = m_server.url("/slow");
    int late = ::setxattr(engine_path, "user.xdg.origin.url", address.data(), address.size(), 0);
    // Saved at once, because g_free or a later call may change errno.
    int late_error = errno;
    g_free(engine_path);
    // Other failures are let through: if the engine's path no longer exists, setxattr fails too,
    // and the checks below still have to hold.
    if (late != 0 && late_error == ENOTSUP)
        GTEST_SKIP() << "this file system keeps no user attributes";
    EXPECT_EQ(fs::file_size(target), SLOW_CHUNK * SLOW_CHUNKS);
    char value[256] = {};
    auto n = ::getxattr(target.c_str(), "user.xdg.origin.url", value, sizeof value - 1);
    int error = errno;
    EXPECT_EQ(n, -1) << "the file is marked " << std::string(value, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    // ENODATA says that the file is there without this attribute. A missing file would also give
    // -1, but with ENOENT.
    EXPECT_EQ(error, ENODATA) << std::strerror(error);
    EXPECT_EQ(entries(m_root / "chosen"), 1u);
}

TEST_F(ViewDownloadTest, ARefusedDownloadWritesNothingAnywhere)
{
    auto view = open(std::nullopt);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->navigate(m_server.url("/big")).has_value());
    ASSERT_TRUE(run_until([&] { return !m_seen.asked.empty(); }));
    // The refusal cancels the download before the engine has any destination, so there is nothing to wait
    // for: a page loaded after it shows that the view goes on.
    std::size_t loads = m_seen.loads.size();
    ASSERT_TRUE(view->navigate(m_server.url("/page")).has_value());
    // The last event may still be the "finished" of the first page, so the wait also asks for the
    // list to have grown.
    ASSERT_TRUE(run_until([&] { return m_seen.loads.size() > loads && m_seen.loads.back().stage == PageLoadStage::finished; }));
    EXPECT_EQ(m_seen.op, nullptr);
    EXPECT_FALSE(fs::exists(m_seen.asked[0].proposed_path));
    // The same name with the suffix of the engine's partial file, which must not be left either.
    EXPECT_FALSE(fs::exists(m_seen.asked[0].proposed_path.string() + ".wkdownload"));
    EXPECT_EQ(entries(m_root / "chosen"), 0u);
}

TEST_F(ViewDownloadTest, ACutConnectionIsANetworkProblemAndLeavesNoFile)
{
    auto target = m_root / "chosen" / "cut.bin";
    auto view = open(target);
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->navigate(m_server.url("/cut")).has_value());
    // The interruption is reported through the same end handler as a success, so the wait looks
    // the same and the state tells them apart.
    ASSERT_TRUE(run_until([&] { return m_seen.ended; }, std::chrono::seconds(60)));
    EXPECT_EQ(m_seen.op->state(), DownloadState::interrupted);
    // WebKit reports the cut file as finished; the backend knows the announced length and says what it
    // was: WebView2's reason for a short answer, which the core shows as a network problem.
    EXPECT_EQ(m_seen.op->interrupt_reason(), 24);
    // The 1 MiB that did arrive must be gone, under the target's name and under any other in this
    // folder.
    EXPECT_EQ(entries(m_root / "chosen"), 0u);
}

} // namespace
} // namespace ombrix::platform::gtk
