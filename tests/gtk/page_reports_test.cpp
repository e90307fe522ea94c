// What a service page's own view reports on the desktop backend reaches the core's live record: an address
// moved by the page's script and the history after going back. (Audio is not here: the engine lets a page
// play sound only after a gesture of the user, which no test input produces under Xvfb.)

#include "platform/gtk/desktop_test_support.h"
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

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using platform::gtk::testing::run_until;

// Moves its own address once loaded, so that the history has a step to go back to.
constexpr std::string_view MOVING_PAGE = R"html(<!doctype html><html><head><script>
addEventListener('load', () => setTimeout(() => history.pushState({}, '', '/moved?step=2'), 50));
</script></head><body>moving</body></html>)html";

class PageReports : public platform::gtk::testing::DesktopTest {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_server.error(), "");
        m_server.pages["/moving"] = std::string(MOVING_PAGE);
        m_server.pages["/moved"] = std::string(MOVING_PAGE);
        char* root = g_dir_make_tmp("page-reports-test-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        m_root = root;
        g_free(root);
        auto window = system().create_window({.label = "main", .title = "Fixture", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;

        AppState state;
        Service s;
        s.id = "a";
        s.name = "a";
        s.url = m_server.url("/moving");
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
        run_until([] { return background_threads_running() == 0; }, std::chrono::seconds(90));
        service_views_record(*m_app).timer.stop();
        forget_tray_values(*m_app);
        if (m_window)
            (void)m_window->destroy();
        run_until([] { return false; }, std::chrono::seconds(1));
        m_app.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    void open(const std::string& id)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            auto opened = open_service(*m_app, id, true);
            EXPECT_TRUE(opened.has_value()) << opened.error();
            done = true;
        });
        EXPECT_TRUE(run_until([&] { return done.load(); }, std::chrono::seconds(60)));
        worker.join();
    }

    // Waits until the service's live record satisfies `test`.
    bool record_becomes(const std::string& id, const std::function<bool(const ServiceRuntime&)>& test)
    {
        return run_until(
            [&] {
                auto guard = m_app->shared().lock();
                auto* record = runtime_entry(m_app->shared().runtimes, id);
                return record && test(*record);
            },
            std::chrono::seconds(30));
    }

    ServiceRuntime record(const std::string& id)
    {
        auto guard = m_app->shared().lock();
        return m_app->shared().runtimes.at(id);
    }

    platform::gtk::testing::LocalHttpServer m_server;
    fs::path m_root;
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<App> m_app;
};

TEST_F(PageReports, ThePagesOwnAddressMoveAndGoingBackReachTheRecord)
{
    open("a");
    const std::string moved = m_server.url("/moved?step=2");
    ASSERT_TRUE(record_becomes("a", [&](const ServiceRuntime& r) { return r.url == moved; })) << record("a").url;
    EXPECT_TRUE(record("a").can_back);
    EXPECT_FALSE(record("a").can_forward);

    auto view = service_webview(*m_app, "a");
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->go_back());
    const std::string first = m_server.url("/moving");
    ASSERT_TRUE(record_becomes("a", [&](const ServiceRuntime& r) { return r.url == first && r.can_forward; }))
        << record("a").url;
    EXPECT_FALSE(record("a").can_back);
}

} // namespace
} // namespace ombrix
