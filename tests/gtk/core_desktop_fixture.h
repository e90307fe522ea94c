#pragma once

// The core on the desktop backend for tests: a main window, the application record with the test's services
// (each at an address of the test's local server), a stage covering the window, and the waits that let the
// core's threads run while the test thread serves the main context.

#include "platform/gtk/desktop_test_support.h"
#include "platform/gtk/local_http_server.h"
#include "services/runtime_records.h"
#include "services/runtime_status.h"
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
#include <utility>
#include <vector>

namespace ombrix::testing {

// Ends the core's timer thread at the end of a test, before the test waits for the background threads: the
// timer holds jobs for seconds ahead (a loaded view settles after 8 s) and counts them as work, so that a wait
// for the threads would wait for those too. A job already running may wait for the main thread, which this
// thread serves meanwhile.
inline void drop_timer_jobs(App& app)
{
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        service_views_record(app).timer.stop();
        stopped = true;
    });
    EXPECT_TRUE(platform::gtk::testing::run_until([&] { return stopped.load(); }, std::chrono::seconds(60)));
    stopper.join();
}

class CoreDesktopTest : public platform::gtk::testing::DesktopTest {
protected:
    // (id, path on the local server) of each service; call from SetUp after filling the server's pages.
    void start_core(const std::vector<std::pair<std::string, std::string>>& services)
    {
        ASSERT_EQ(m_server.error(), "");
        char* root = g_dir_make_tmp("core-desktop-test-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        m_root = root;
        g_free(root);
        auto window = system().create_window({.label = "main", .title = "Fixture", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;

        AppState state;
        for (const auto& [id, path] : services) {
            Service s;
            s.id = id;
            s.name = id;
            s.url = m_server.url(path);
            state.services.push_back(s);
        }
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
        using platform::gtk::testing::run_until;
        if (m_app) {
            drop_timer_jobs(*m_app);
            run_until([] { return background_threads_running() == 0; }, std::chrono::seconds(90));
            forget_tray_values(*m_app);
        }
        if (m_window)
            (void)m_window->destroy();
        run_until([] { return false; }, std::chrono::seconds(1));
        m_app.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    // Waits until the service's live record satisfies `test`. On a miss, says what the record held last: a page
    // that never loaded reads apart from one that loaded something else.
    bool record_becomes(const std::string& id, const std::function<bool(const ServiceRuntime&)>& test,
                        std::chrono::seconds limit = std::chrono::seconds(30))
    {
        std::string last = "no record";
        bool became = platform::gtk::testing::run_until(
            [&] {
                auto guard = m_app->shared().lock();
                auto* record = runtime_entry(m_app->shared().runtimes, id);
                if (record)
                    last = std::string(view_state_text(record->status)) + " at " + record->url + ", title " + record->title;
                return record && test(*record);
            },
            limit);
        if (!became)
            ADD_FAILURE() << id << " last held: " << last;
        return became;
    }

    // Runs `job` on a thread of its own while this thread serves the main context.
    void off_main(const std::function<void()>& job, std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            job();
            done = true;
        });
        EXPECT_TRUE(platform::gtk::testing::run_until([&] { return done.load(); }, limit));
        worker.join();
    }
    void open(const std::string& id)
    {
        off_main([&] {
            auto opened = open_service(*m_app, id, true);
            EXPECT_TRUE(opened.has_value()) << opened.error();
        });
    }

    platform::gtk::testing::LocalHttpServer m_server;
    std::filesystem::path m_root;
    std::shared_ptr<platform::Window> m_window;
    std::unique_ptr<App> m_app;
};

} // namespace ombrix::testing
