#pragma once

// For the download tests: the application on the simulated platform with a main window and a chrome view
// whose `downloads` events are recorded, a state of the test's choosing and a folder of its own on disk.

#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/live_download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ombrix::testing {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/ombrix-downloads-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path write(const std::string& name, const std::string& text = "x") const
    {
        auto p = m_path / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

private:
    std::filesystem::path m_path;
};

class DownloadsFixture {
public:
    explicit DownloadsFixture(AppState state = {})
        : system(std::unexpected(std::string("no home folder in tests"))), app(system)
    {
        SharedSetup setup;
        setup.state = std::move(state);
        setup.started = system.clock().monotonic();
        setup.clock = &system.clock();
        shared = std::make_shared<Shared>(std::move(setup));
        app.register_shared(shared);
        // Tests change records through the references add() answers: the list must not move while they do.
        shared->downloads.reserve(16);
        system.set_emit_observer([this](const std::string& label, std::string_view event, std::string_view payload) {
            if (label == "chrome" && event == "downloads")
                lists.emplace_back(payload);
        });
        auto window = system.create_window({.label = "main", .title = "Ombrix"});
        EXPECT_TRUE(window.has_value());
        if (window) {
            platform::WebViewOptions options;
            options.label = "chrome";
            options.url = "ombrix://localhost/index.html";
            EXPECT_TRUE(system.create_webview(**window, std::move(options)).has_value());
        }
    }

    // Appends a record with the next id.
    LiveDownload& add(std::string state, std::string service = "a", std::filesystem::path path = "/d/a.pdf")
    {
        LiveDownload d;
        d.id = static_cast<std::uint32_t>(shared->download_counter++);
        d.state = std::move(state);
        d.service = std::move(service);
        d.path = std::move(path);
        d.name = d.path.filename().string();
        shared->downloads.push_back(std::move(d));
        return shared->downloads.back();
    }

    std::vector<std::uint32_t> ids()
    {
        auto guard = shared->lock();
        std::vector<std::uint32_t> out;
        for (const auto& d : shared->downloads)
            out.push_back(d.id);
        return out;
    }

    void settle() { system.sim_loop().run_pending(); }

    platform::sim::SimSystem system;
    App app;
    std::shared_ptr<Shared> shared;
    std::vector<std::string> lists;
};

} // namespace ombrix::testing
