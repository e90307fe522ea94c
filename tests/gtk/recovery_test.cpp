// Recovery on the desktop backend: a service's web process that really dies is reported, the page on the
// stage comes back, and one that dies again at once is left asleep; a page that really stops answering is
// marked and cleared again when it answers.

#include "base/log.h"
#include "core_desktop_fixture.h"
#include "desktop_test_log.h"
#include "platform/gtk/desktop_test_support.h"
#include "platform/gtk/engine_processes.h"
#include "platform/gtk/local_http_server.h"
#include "services/runtime_records.h"
#include "services/service_views_record.h"
#include "services/stage_layout.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/tray_values.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace desktop_test;
using platform::gtk::testing::run_until;

// Counts its loads in the title; "?busy" keeps the page's process busy for 15 s once it has loaded.
constexpr std::string_view PAGE = R"html(<!doctype html><html><head><script>
const n = Number(sessionStorage.getItem('n') || 0) + 1;
sessionStorage.setItem('n', n);
document.title = 'load ' + n;
if (location.search === '?busy') {
  setTimeout(() => { document.title = 'busy'; }, 300);
  setTimeout(() => { const end = Date.now() + 15000; while (Date.now() < end) {} document.title = 'done'; }, 1300);
}
</script></head><body>page</body></html>)html";

// A key press on the one web view of the fixture's window, as the user would type: the engine waits for the
// page to take it, which is how it notices a page that does not answer.
void press_key()
{
    WebKitWebView* web_view = the_web_view();
    GtkWidget* view = web_view ? GTK_WIDGET(web_view) : nullptr;
    if (!view || !gtk_widget_get_window(view))
        return;
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_a;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(view, event);
    gdk_event_free(event);
}

class DesktopRecovery : public platform::gtk::testing::DesktopTest {
protected:
    void SetUp() override
    {
        (void)log_folder();
        ASSERT_EQ(m_server.error(), "");
        m_server.pages["/page"] = std::string(PAGE);
        char* root = g_dir_make_tmp("recovery-test-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        m_root = root;
        g_free(root);
        auto window = system().create_window({.label = "main", .title = "Fixture", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
        (void)m_window->show();
    }
    void start(const std::string& address)
    {
        AppState state;
        Service s;
        s.id = "a";
        s.name = "a";
        s.url = m_server.url(address);
        state.services.push_back(s);
        m_app = std::make_unique<App>(system());
        m_app->local_data_folder = m_root;
        SharedSetup setup;
        setup.state = std::move(state);
        setup.started = system().clock().monotonic();
        m_app->register_shared(std::make_shared<Shared>(std::move(setup)));
        set_stage_layout(*m_app, {0, 0, 0, 0, 0, {}}, std::nullopt);
    }
    void TearDown() override
    {
        if (m_app)
            testing::drop_timer_jobs(*m_app);
        run_until([] { return background_threads_running() == 0; }, std::chrono::seconds(90));
        if (m_app)
            forget_tray_values(*m_app);
        if (m_window)
            (void)m_window->destroy();
        run_until([] { return false; }, std::chrono::seconds(1));
        m_app.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    void off_main(const std::function<void()>& job)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            job();
            done = true;
        });
        EXPECT_TRUE(run_until([&] { return done.load(); }, std::chrono::seconds(60)));
        worker.join();
    }
    ServiceRuntime record()
    {
        auto guard = m_app->shared().lock();
        return m_app->shared().runtime("a");
    }
    bool title_is(std::string_view title, std::chrono::seconds limit = std::chrono::seconds(30))
    {
        return run_until([&] { return record().title == title; }, limit);
    }
    // Kills the one web process of the fixture's view as a crash would.
    void kill_web_process()
    {
        auto pids = platform::gtk::engine_processes(platform::gtk::EngineProcess::web);
        ASSERT_EQ(pids.size(), 1U);
        ASSERT_EQ(::kill(*pids.begin(), SIGKILL), 0);
    }

    platform::gtk::testing::LocalHttpServer m_server;
    fs::path m_root;
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<App> m_app;
};

TEST_F(DesktopRecovery, AKilledPageOnTheStageLoadsAgainAndAKilledAgainOneIsLeftAsleep)
{
    start("/page");
    off_main([&] { ASSERT_TRUE(open_service(*m_app, "a", true).has_value()); });
    ASSERT_TRUE(title_is("load 1"));
    auto reloading = log_count("a: web process ended (crashed); reloading");
    kill_web_process();
    EXPECT_TRUE(run_until([&] { return log_count("a: web process ended (crashed); reloading") == reloading + 1; }));
    EXPECT_TRUE(run_until([&] { auto r = record(); return r.status == ViewState::ready && !r.crashed && r.title.starts_with("load"); }))
        << "the page loads again";

    auto asleep = log_count("a: web process ended (crashed); crashed again within 30 s, left asleep");
    kill_web_process();
    EXPECT_TRUE(run_until([&] {
        return log_count("a: web process ended (crashed); crashed again within 30 s, left asleep") == asleep + 1;
    }));
    EXPECT_TRUE(run_until([&] { return record().status == ViewState::hibernated; }));
    EXPECT_TRUE(record().crashed);
    EXPECT_TRUE(run_until([&] { return m_app->system().webview("svc-a") == nullptr; })) << "its view is closed";
}

TEST_F(DesktopRecovery, APageBusyFifteenSecondsIsMarkedUnresponsiveUntilItAnswers)
{
    start("/page?busy");
    off_main([&] { ASSERT_TRUE(open_service(*m_app, "a", true).has_value()); });
    ASSERT_TRUE(title_is("busy"));
    auto view = m_app->system().webview("svc-a");
    ASSERT_NE(view, nullptr);
    // The engine notices a process that does not answer when it asks something of it.
    int asks = 0;
    EXPECT_TRUE(run_until([&] {
        if (++asks % 100 == 1)
            press_key();
        return record().unresponsive;
    }, std::chrono::seconds(14)));
    EXPECT_EQ(log_count("a: page not responding"), 1U);
    EXPECT_TRUE(run_until([&] { return !record().unresponsive; }, std::chrono::seconds(40)));
    EXPECT_EQ(log_count("a: page responding again"), 1U);
}

} // namespace
} // namespace ombrix
