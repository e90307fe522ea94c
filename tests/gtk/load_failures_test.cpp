// Failed loads on the desktop backend: a closed port and refused certificates of a local HTTPS server reach
// the core as the engine reports them, the view shows the core's error page, and Try again now loads the
// page once the server answers.

#include "base/log.h"
#include "core_desktop_fixture.h"
#include "desktop_test_log.h"
#include "platform/gtk/desktop_test_support.h"
#include "services/service_views_record.h"
#include "services/stage_layout.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/tray_values.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace desktop_test;
using platform::gtk::testing::run_until;

// A constexpr view of a string literal, so its bytes live as long as the process. The server hands
// them out without copying.
constexpr std::string_view SERVED = "<!doctype html><title>served</title><body>served</body>";

// Returns an empty string both when there is no web view and when the page has no title yet, so
// callers can poll it from the start: an early comparison is simply false.
std::string page_title()
{
    WebKitWebView* view = the_web_view();
    const char* title = view ? webkit_web_view_get_title(view) : nullptr;
    return title ? title : "";
}

// The text a script of the page answers, or none when it fails or takes longer than 10 s.
std::optional<std::string> page_answer(const std::string& script)
{
    struct Answer {
        bool done = false;
        std::optional<std::string> text;
    };
    // The answer is shared between this function and the callback. If the wait below runs out,
    // this function returns while the script may still be pending, and the callback then writes
    // into memory that its own reference keeps alive.
    auto answer = std::make_shared<Answer>();
    WebKitWebView* view = the_web_view();
    if (!view)
        return std::nullopt;
    // A C callback takes only a raw pointer, so a heap copy of the shared pointer carries the
    // second reference. The callback takes it over and frees it on each of its paths.
    auto* holder = new std::shared_ptr<Answer>(answer);
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer>*>(data));
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            // A script that throws gives no value: the text stays unset but done is still set, so
            // the wait ends at once instead of using up its 10 s.
            if (value) {
                gchar* text = jsc_value_to_string(value);
                (*held)->text = text ? text : "";
                g_free(text);
                g_object_unref(value);
            }
            (*held)->done = true;
        },
        holder);
    run_until([&] { return answer->done; }, std::chrono::seconds(10));
    return answer->text;
}

// A port of 127.0.0.1 that nothing listens on (it was free a moment ago).
int closed_port()
{
    // Binding to port 0 makes the system pick a free port, whose number is then read back. The
    // socket never listens, so once it is closed a connection to that port is refused. The result
    // is 0 when the bind fails, which the caller has to check.
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    int port = 0;
    if (g_socket_bind(socket, any, TRUE, nullptr)) {
        GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
        port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
    }
    // The port must be released here, because the test later starts its own server on the same
    // number.
    g_socket_close(socket, nullptr);
    g_object_unref(any);
    g_object_unref(loopback);
    g_object_unref(socket);
    return port;
}

void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer)
{
    soup_server_message_set_status(message, 200, nullptr);
    // With SOUP_MEMORY_STATIC libsoup keeps the pointer instead of copying the body, which is only
    // valid for data that is never freed.
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC, SERVED.data(),
                                     SERVED.size());
}

// A server of SERVED on 127.0.0.1: plain on `port`, or HTTPS on a port of its own with the certificate.
class Server {
public:
    // A failed listen neither throws nor stops the test. It only leaves listening() false, so each
    // test asserts that before it relies on the server.
    explicit Server(int port)
    {
        m_server = soup_server_new(nullptr, nullptr);
        // A null path registers the handler for all paths, so whatever address the view asks for
        // gets the same page.
        soup_server_add_handler(m_server, nullptr, serve, nullptr, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
        m_listening = soup_server_listen(m_server, address, static_cast<SoupServerListenOptions>(0), nullptr);
        m_port = port;
        g_object_unref(address);
        g_object_unref(loopback);
    }
    explicit Server(GTlsCertificate* certificate)
    {
        m_server = soup_server_new("tls-certificate", certificate, nullptr);
        soup_server_add_handler(m_server, nullptr, serve, nullptr, nullptr);
        // Port 0 lets the system choose, so the real number has to be read back from the server's
        // own URIs. If listening failed the list is empty and port() stays 0.
        m_listening = soup_server_listen_local(
            m_server, 0, static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | SOUP_SERVER_LISTEN_HTTPS),
            nullptr);
        GSList* uris = soup_server_get_uris(m_server);
        if (uris)
            m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        // The caller owns both the list and its URIs, hence the full free with an unref for each
        // element.
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~Server()
    {
        soup_server_disconnect(m_server);
        g_object_unref(m_server);
    }
    bool listening() const { return m_listening; }
    int port() const { return m_port; }

private:
    SoupServer* m_server = nullptr;
    bool m_listening = false;
    int m_port = 0;
};

// Each test gets a fresh temporary folder and window in SetUp, but the App exists only once the
// test calls start(), because the address it opens is known only after the test has picked a port.
// TearDown therefore also copes with a missing App or window.
class DesktopLoadFailures : public platform::gtk::testing::DesktopTest {
protected:
    void SetUp() override
    {
        (void)log_folder();
        char* root = g_dir_make_tmp("load-failures-test-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        m_root = root;
        g_free(root);
        auto window = system().create_window({.label = "main", .title = "Fixture", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
        (void)m_window->show();
    }
    void TearDown() override
    {
        // Timer jobs are dropped before the threads are waited for, so that a retry still
        // scheduled by a failed load does not start new work during the teardown.
        if (m_app)
            testing::drop_timer_jobs(*m_app);
        // Background threads may still use the App, so it is kept until their count is zero or 90
        // s have passed.
        run_until([] { return background_threads_running() == 0; }, std::chrono::seconds(90));
        if (m_app)
            forget_tray_values(*m_app);
        if (m_window)
            (void)m_window->destroy();
        // The condition is never true, so this runs the main loop for a full second. Events left
        // over from the destroyed window are handled while the App still exists.
        run_until([] { return false; }, std::chrono::seconds(1));
        m_app.reset();
        // The overload with an error code does not throw, so a folder that can't be removed does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    void start(const std::string& address)
    {
        AppState state;
        Service s;
        s.id = "a";
        s.name = "a";
        s.url = address;
        state.services.push_back(s);
        m_app = std::make_unique<App>(system());
        m_app->local_data_folder = m_root;
        SharedSetup setup;
        setup.state = std::move(state);
        setup.started = system().clock().monotonic();
        m_app->register_shared(std::make_shared<Shared>(std::move(setup)));
        set_stage_layout(*m_app, {0, 0, 0, 0, 0, {}}, std::nullopt);
        std::atomic<bool> done{false};
        // The service is opened on a worker thread while this thread keeps the main loop turning
        // in run_until. Joining straight away would block the loop for as long as the worker runs.
        std::thread worker([&] {
            EXPECT_TRUE(open_service(*m_app, "a", true).has_value());
            done = true;
        });
        EXPECT_TRUE(run_until([&] { return done.load(); }, std::chrono::seconds(60)));
        worker.join();
    }
    ServiceRuntime record()
    {
        // The lock is held until the return value has been built, so the caller gets a consistent
        // copy and can read it without locking.
        auto guard = m_app->shared().lock();
        return m_app->shared().runtime("a");
    }
    // A self-signed certificate for `subject` with the extra extension `extension` (none when empty).
    GTlsCertificate* certificate(const std::string& subject, const std::string& extension)
    {
        // Both files have fixed names in the test's folder, so a second call in the same test
        // would overwrite the first pair. The arguments are put between single quotes and must not
        // contain one themselves.
        std::string cert = (m_root / "cert.pem").string();
        std::string key = (m_root / "key.pem").string();
        std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout '" + key + "' -out '" +
                              cert + "' -subj '" + subject + "'";
        if (!extension.empty())
            command += " -addext '" + extension + "'";
        // Starts as a failure, so only a run that really ended with 0 goes on to load the files.
        // The certificate returned belongs to the caller; null means openssl could not be run or
        // reported an error.
        gint status = 1;
        gchar* out = nullptr;
        gchar* err = nullptr;
        bool ran = g_spawn_command_line_sync(command.c_str(), &out, &err, &status, nullptr);
        g_free(out);
        g_free(err);
        if (!ran || status != 0)
            return nullptr;
        return g_tls_certificate_new_from_files(cert.c_str(), key.c_str(), nullptr);
    }

    fs::path m_root;
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<App> m_app;
};

TEST_F(DesktopLoadFailures, AClosedPortShowsTheErrorPageAndTryAgainNowLoadsThePageOnceTheServerAnswers)
{
    int port = closed_port();
    ASSERT_NE(port, 0);
    std::string host = "127.0.0.1:" + std::to_string(port);
    // The count is taken before the load starts and compared with one more afterwards, so lines
    // already in the log can't satisfy the wait.
    auto scheduled = log_count("a couldn't load (status 12); trying again in 5 s");
    start("http://" + host + "/");
    EXPECT_TRUE(run_until([&] { return log_count("a couldn't load (status 12); trying again in 5 s") == scheduled + 1; }));
    EXPECT_TRUE(run_until([&] { return page_title() == "Couldn\u2019t load " + host; })) << page_title();
    EXPECT_EQ(page_answer("document.querySelector('p').textContent"), "Ombrix couldn\u2019t connect to the server.");
    // querySelector gives null when nothing matches, and String turns that into "null": the page
    // for a refused connection has no details block.
    EXPECT_EQ(page_answer("String(document.querySelector('pre'))"), "null");
    EXPECT_TRUE(record().retry_pending);
    EXPECT_EQ(record().failed_loads, 1U);

    // Started only after the failure has been seen and recorded, on the very port that was
    // refused, so the address of the service stays the same.
    Server server(port);
    ASSERT_TRUE(server.listening());
    (void)page_answer("document.querySelector('a').click(), 1");
    EXPECT_TRUE(run_until([&] { return page_title() == "served"; })) << page_title();
    EXPECT_TRUE(run_until([&] { return record().failed_loads == 0; }));
    EXPECT_FALSE(record().retry_pending);
}

TEST_F(DesktopLoadFailures, ASelfSignedCertificateIsRefusedWithItsAuthorityAndIssuerAndNotTriedAgain)
{
    GTlsCertificate* cert = certificate("/CN=Ombrix Test Root", "subjectAltName=IP:127.0.0.1");
    ASSERT_NE(cert, nullptr);
    Server server(cert);
    g_object_unref(cert);
    ASSERT_TRUE(server.listening());
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    // This shorter text matches a failure with any status number but not the certificate line,
    // which has "(a bad certificate" there. The count must be unchanged at the end.
    auto scheduled = log_count("a couldn't load (status");
    constexpr std::string_view REFUSED =
        "a couldn't load (a bad certificate); not tried again until the certificate is trusted or Try again now";
    auto refused = log_count(REFUSED);
    start("https://" + host + "/");
    EXPECT_TRUE(run_until([&] { return log_count(REFUSED) == refused + 1; }));
    EXPECT_TRUE(run_until([&] { return page_title() == "Couldn\u2019t load " + host; })) << page_title();
    // If the page had no element with this id the script would throw and the answer would be
    // empty, which the assertion catches before the text is compared.
    auto details = page_answer("document.getElementById('d').textContent");
    ASSERT_TRUE(details);
    // The certificate is self-signed, so its issuer equals the subject it was made with:
    // "/CN=Ombrix Test Root" is shown as "CN=Ombrix Test Root".
    EXPECT_EQ(*details, "Address: " + host +
                            "\nProblem: certificate issued by an authority this computer doesn\u2019t trust\n"
                            "Issuer: CN=Ombrix Test Root");
    auto text = page_answer("document.body.textContent");
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("update-ca-certificates"), std::string::npos) << "the help of this system";
    EXPECT_EQ(text->find("tries again"), std::string::npos);
    EXPECT_TRUE(record().failed_cert);
    EXPECT_EQ(log_count("a couldn't load (status"), scheduled) << "no other failure was reported";
}

TEST_F(DesktopLoadFailures, ACertificateForAnotherNameIsMadeForADifferentAddress)
{
    GTlsCertificate* cert = certificate("/CN=localhost", "");
    ASSERT_NE(cert, nullptr);
    Server server(cert);
    g_object_unref(cert);
    ASSERT_TRUE(server.listening());
    auto refused = log_count("a couldn't load (a bad certificate)");
    start("https://127.0.0.1:" + std::to_string(server.port()) + "/");
    EXPECT_TRUE(run_until([&] { return log_count("a couldn't load (a bad certificate)") == refused + 1; }));
    EXPECT_TRUE(run_until([] { return page_title().starts_with("Couldn\u2019t load"); })) << page_title();
    auto details = page_answer("document.getElementById('d').textContent");
    ASSERT_TRUE(details);
    EXPECT_NE(details->find("Problem: certificate made for a different address"), std::string::npos) << *details;
    EXPECT_NE(details->find("Issuer: CN=localhost"), std::string::npos) << *details;
}

} // namespace
} // namespace ombrix
