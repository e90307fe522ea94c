#pragma once

// For the service-view tests: the application on the simulated platform with a main window, a chrome view
// whose events are recorded, and a state of the test's choosing.

#include "platform/sim/sim_system.h"
#include "services/runtime_records.h"
#include "services/service_views_record.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/tray_values.h"
#include "base/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace ombrix::testing {

// The lines of the process log so far. The log takes its folder once per process, so every test of the
// program reads the one folder the first caller gave it; tests compare counts before and after.
inline std::vector<std::string> process_log_lines()
{
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/ombrix-services-log-XXXXXX";
        std::filesystem::path made = mkdtemp(pattern);
        set_log_folder(made);
        return made;
    }();
    std::ifstream in(folder / "ombrix.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ServicesFixture {
public:
    explicit ServicesFixture(AppState state = {})
        : system(std::unexpected(std::string("no home folder in tests"))), app(system)
    {
        SharedSetup setup;
        setup.state = std::move(state);
        setup.started = system.clock().monotonic();
        setup.clock = &system.clock();
        shared = std::make_shared<Shared>(std::move(setup));
        app.register_shared(shared);
        system.set_emit_observer([this](const std::string& label, std::string_view event, std::string_view payload) {
            if (label == "chrome" && event == "runtime")
                statuses.emplace_back(payload);
        });
        auto window = system.create_window({.label = "main", .title = "Ombrix"});
        EXPECT_TRUE(window.has_value());
        if (window) {
            EXPECT_TRUE(system.create_webview(**window, {.label = "chrome", .url = "ombrix://localhost/index.html"}));
        }
    }

    ~ServicesFixture()
    {
        finish_background_work();
        // A job of the timer thread may still be refreshing the title, which reads the tray values.
        service_views_record(app).timer.stop();
        forget_tray_values(app);
    }

    // A settled view's reveal runs on a thread of its own that waits for the main loop and the clock: runs
    // the loop and moves the clock on while such threads (and the timer's jobs) are still to run.
    void finish_background_work()
    {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (background_threads_running() > 0 && std::chrono::steady_clock::now() < give_up) {
            if (system.sim_loop().run_pending() == 0 && system.sim_clock().sleepers() > 0)
                system.sim_clock().advance(std::chrono::milliseconds(10));
            else
                std::this_thread::yield();
        }
    }

    // Runs the main loop until `n` statuses were sent (or the loop gives up).
    bool wait_for_statuses(std::size_t n)
    {
        return system.sim_loop().run_until([&] { return statuses.size() >= n; });
    }

    template <class F>
    void with_record(const std::string& id, F&& f)
    {
        auto guard = shared->lock();
        f(runtime_entry_or_insert(shared->runtimes, id, system.clock().monotonic()));
    }

    platform::sim::SimSystem system;
    App app;
    std::shared_ptr<Shared> shared;
    std::vector<std::string> statuses;
};

inline AppState state_with_services(std::vector<std::string> ids)
{
    AppState state;
    for (auto& id : ids) {
        Service s;
        s.id = id;
        s.name = id;
        s.url = "https://" + id + ".example.com/";
        state.services.push_back(s);
    }
    return state;
}

} // namespace ombrix::testing
