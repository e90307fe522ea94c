#pragma once

// For the page bridge's tests: the application on the simulated platform with a main window, a state of
// the test's choosing and a cache folder of its own.

#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace ombrix::testing {

inline Service test_service(std::string id, std::string name)
{
    Service s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.url = "https://" + s.id + ".example.com/";
    return s;
}

class BridgeFixture {
public:
    explicit BridgeFixture(AppState state = {}, bool with_window = true)
        : system(std::unexpected(std::string("no home folder in tests"))), app(system)
    {
        SharedSetup setup;
        setup.state = std::move(state);
        setup.started = system.clock().monotonic();
        setup.saving = false;
        shared = std::make_shared<Shared>(std::move(setup));
        app.register_shared(shared);
        if (with_window) {
            EXPECT_TRUE(system.create_window({.label = "main", .title = "Ombrix"}).has_value());
        }
        cache = std::filesystem::temp_directory_path() /
                ("ombrix-bridge-" + std::to_string(::getpid()) + "-" + std::to_string(++counter()));
        std::filesystem::remove_all(cache);
        app.cache_folder = cache;
        // The clipboard's retries sleep on the main thread, which is the test's own.
        system.sim_clock().advance_on_sleep_of(std::this_thread::get_id());
    }
    ~BridgeFixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(cache, ec);
    }

    platform::Clock::Instant now() { return system.clock().monotonic(); }
    // The notices posted so far, as one text.
    std::string notices()
    {
        auto text = app.notices().take_pending_and_mark_ready().value_or("");
        app.notices().clear_chrome_ready();
        return text;
    }

    platform::sim::SimSystem system;
    App app;
    std::shared_ptr<Shared> shared;
    std::filesystem::path cache;

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
};

} // namespace ombrix::testing
