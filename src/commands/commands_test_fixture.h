#pragma once

// For the command layer's tests only: the application on the simulated platform with a main window, a
// chrome view, a state of the test's choosing, a save-request channel to count on, and the calls
// into other areas replaced by recorders.

#include "base/log.h"
#include "commands/command_layer.h"
#include "downloads/download_upkeep.h"
#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"
#include "shell/tray_values.h"
#include "state/save_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ombrix::commands::testing {

inline constexpr std::string_view CHROME_ORIGIN = "ombrix://localhost";

// The process log takes its folder once per process: every test of the program that reads the log reads
// this one folder.
inline const std::filesystem::path& test_log_folder()
{
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/ombrix-commands-log-XXXXXX";
        std::filesystem::path made = mkdtemp(pattern);
        set_log_folder(made);
        return made;
    }();
    return folder;
}

struct Emitted {
    std::string label;
    std::string event;
    std::string payload;
    bool operator==(const Emitted&) const = default;
};

// Answers and where they were given.
struct Reply {
    Answer answer;
    std::thread::id thread;
};

class CommandsFixture {
public:
    explicit CommandsFixture(AppState state = {}, std::vector<std::string> args = {"ombrix"})
        : system(std::unexpected(std::string("no home folder in tests")), std::move(args)), app(system)
    {
        SharedSetup setup;
        setup.state = std::move(state);
        setup.started = system.clock().monotonic();
        shared = std::make_shared<Shared>(std::move(setup));
        shared->set_save_channel(saves);
        app.register_shared(shared);
        system.set_emit_observer([this](const std::string& label, std::string_view event, std::string_view payload) {
            emitted.push_back({label, std::string(event), std::string(payload)});
        });
        auto window = system.create_window({.label = "main", .title = "Ombrix"});
        EXPECT_TRUE(window.has_value());
        if (window) {
            platform::WebViewOptions options;
            options.label = "chrome";
            options.url = "ombrix://localhost/index.html";
            EXPECT_TRUE(system.create_webview(**window, std::move(options)).has_value());
        }
        areas.schedule_title_refresh = [this](App&) { ++title_refreshes; };
        areas.enforce_awake_limit = [this](App&) { ++awake_limit_runs; };
    }

    ~CommandsFixture()
    {
        // Commands leave work on threads that reach the application (get_downloads re-checks the files, a
        // switch of extensions rebuilds the views, which waits on the main loop): they end before it goes.
        // The limit only ends a hang.
        const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while ((download_recheck_running() || background_threads_running() > 0) && std::chrono::steady_clock::now() < hang) {
            system.sim_loop().run_pending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(download_recheck_running() || background_threads_running() > 0)
            << "a command's thread was still running two minutes after its test";
        system.sim_loop().run_pending();
        forget_tray_values(app);
    }

    CommandLayer& layer()
    {
        if (!m_layer)
            m_layer = std::make_unique<CommandLayer>(app, areas);
        return *m_layer;
    }

    // Invokes as the chrome would; waits for an async answer while running the main loop's jobs.
    Reply invoke(std::string name, std::string args_json = "{}", std::string label = "chrome",
                 std::string origin = std::string(CHROME_ORIGIN))
    {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        platform::InvokeCall call{std::move(name), std::move(args_json), std::move(label), "main", std::move(origin)};
        layer().invoke(std::move(call), [promise](Answer answer) {
            promise->set_value({std::move(answer), std::this_thread::get_id()});
        });
        while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            system.sim_loop().run_pending();
        system.sim_loop().run_pending();
        return future.get();
    }

    Answer call(std::string name, std::string args_json = "{}") { return invoke(std::move(name), std::move(args_json)).answer; }

    // Settles the main loop's queue (events are sent from it).
    void settle() { system.sim_loop().run_pending(); }

    std::vector<Emitted> events(std::string_view name) const
    {
        std::vector<Emitted> out;
        for (const auto& e : emitted)
            if (e.event == name)
                out.push_back(e);
        return out;
    }

    AppState state()
    {
        auto guard = shared->lock();
        return shared->state;
    }

    platform::sim::SimSystem system;
    App app;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<SaveRequestQueue> saves = std::make_shared<SaveRequestQueue>();
    AreaCalls areas = live_area_calls();
    std::vector<Emitted> emitted;
    int title_refreshes = 0;
    int awake_limit_runs = 0;

private:
    std::unique_ptr<CommandLayer> m_layer;
};

inline Service test_service(std::string id, std::vector<std::string> workspaces = {},
                            std::string url = "https://mail.example.com/")
{
    Service s;
    s.id = std::move(id);
    s.recipe_id = "custom";
    s.name = s.id;
    s.url = std::move(url);
    s.workspace_ids = std::move(workspaces);
    return s;
}

inline Workspace test_workspace(std::string id, std::vector<std::string> order = {})
{
    Workspace w;
    w.id = std::move(id);
    w.name = w.id;
    w.color = "#336699";
    w.order = std::move(order);
    return w;
}

} // namespace ombrix::commands::testing
