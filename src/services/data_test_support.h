#pragma once

// For the tests of a service's web data: the application on the simulated platform with a real temporary
// data folder, a save channel, a stage, and a driver that runs blocking jobs on threads of their own while
// the test thread runs the main loop and moves the simulated clock on whenever every thread sleeps on it.

#include "base/log.h"
#include "services/data_folders.h"
#include "services/services_test_fixture.h"
#include "services/stage_layout.h"
#include "shell/background_thread.h"
#include "state/save_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::testing {

class DataFixture : public ::testing::Test {
protected:
    using Job = std::function<void()>;

    explicit DataFixture(AppState state = state_with_services({"a", "b"})) : f(std::move(state))
    {
        (void)process_log_lines(); // the log takes its folder before the first line
        char pattern[] = "/tmp/ombrix-data-XXXXXX";
        root = mkdtemp(pattern);
        f.app.local_data_folder = root;
        std::filesystem::create_directories(root / "EBWebView");
        saves = std::make_shared<SaveRequestQueue>();
        f.shared->set_save_channel(saves);
        EXPECT_TRUE(f.system.sim_window("main")->set_size({1280, 800}));
        for (const auto& s : f.shared->state.services)
            f.system.web_engine().script_page(s.url, {.load_time = std::chrono::milliseconds(300)});
        set_stage_layout(f.app, {240, 8, 8, 8, 8, {}}, std::nullopt);
        f.system.sim_loop().run_pending();
    }
    ~DataFixture() override
    {
        drive({}, std::chrono::seconds(0), [] { return background_threads_running() == 0; });
        std::filesystem::remove_all(root);
    }

    // Runs the jobs on threads of their own until they, and the threads they started, are done and
    // `until_seen` holds; the clock moves by 50 ms whenever everything sleeps on it.
    void drive(std::vector<Job> jobs, std::chrono::milliseconds until = std::chrono::milliseconds(0),
               std::function<bool()> until_seen = {})
    {
        std::atomic<std::size_t> done{0};
        std::vector<std::thread> threads;
        for (auto& job : jobs)
            threads.emplace_back([&done, job] {
                job();
                ++done;
            });
        auto& loop = f.system.sim_loop();
        auto& clock = f.system.sim_clock();
        auto end = clock.monotonic() + until;
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < give_up) {
            if (loop.run_pending() > 0)
                clock.note_activity();
            auto others = static_cast<std::size_t>(background_threads_running()) + (jobs.size() - done);
            bool quiet = clock.settled({}, others) && loop.pending() == 0;
            if (done == jobs.size() && clock.monotonic() >= end && quiet && (!until_seen || until_seen()))
                break;
            if (quiet)
                clock.advance(std::chrono::milliseconds(50));
            else
                std::this_thread::yield();
        }
        for (auto& t : threads)
            t.join();
        loop.run_pending();
    }
    template <class F>
    auto run(F&& fn)
    {
        std::optional<std::invoke_result_t<F>> result;
        drive({[&] { result.emplace(fn()); }});
        return *result;
    }
    void run_void(Job job) { drive({std::move(job)}); }

    std::filesystem::path sessions() const { return root / "sessions"; }
    std::filesystem::path private_sessions() const { return root / "private-sessions"; }
    std::filesystem::path profile(const std::string& id) { return *profile_dir(f.app, id); }
    static void write_file(const std::filesystem::path& path, std::string_view text = "data")
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    static bool exists(const std::filesystem::path& path)
    {
        std::error_code ec;
        return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
    }
    std::size_t store_removals()
    {
        auto calls = f.system.web_engine().calls();
        return static_cast<std::size_t>(
            std::ranges::count_if(calls, [](const auto& c) { return c.call == "remove_store"; }));
    }
    static std::size_t log_lines_with(std::string_view text)
    {
        auto lines = process_log_lines();
        return static_cast<std::size_t>(
            std::ranges::count_if(lines, [&](const auto& l) { return l.find(text) != std::string::npos; }));
    }
    void set(std::function<void(AppState&)> change)
    {
        auto guard = f.shared->lock();
        change(f.shared->state);
    }
    AppState state()
    {
        auto guard = f.shared->lock();
        return f.shared->state;
    }

    ServicesFixture f;
    std::filesystem::path root;
    std::shared_ptr<SaveRequestQueue> saves;
};

} // namespace ombrix::testing
