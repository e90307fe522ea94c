#pragma once

// A small running program for the tests of the tray, the badges, the title and the theme: an application
// handle on the simulated system with a registered state, and helpers to shape it.

#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "shell/tray_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ombrix::testing {

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest()
    {
        app.register_shared(std::make_shared<Shared>(SharedSetup{.started = system.clock().monotonic()}));
    }
    ~DesktopTest() override { forget_tray_values(app); }

    Shared& shared() { return app.shared(); }
    platform::sim::SimMainLoop& loop() { return system.sim_loop(); }
    TrayValues& values() { return tray_values(app); }

    Service& add_service(std::string id, std::string name)
    {
        auto guard = shared().lock();
        Service s;
        s.id = std::move(id);
        s.name = std::move(name);
        return shared().state.services.emplace_back(std::move(s));
    }

    void set_unread(const std::string& id, std::uint32_t unread, bool attention = false)
    {
        auto guard = shared().lock();
        auto& runtime = shared().runtime(id);
        runtime.unread = unread;
        runtime.attention = attention;
    }

    template <class F>
    void with_state(F&& change)
    {
        auto guard = shared().lock();
        change(shared());
    }

    // "main", shown and focused, with the chrome view in it.
    platform::sim::SimWindow& open_main_window()
    {
        platform::WindowOptions options{.label = std::string(MAIN_WINDOW_LABEL), .title = "Ombrix",
                                        .inner_size = {1280, 820}};
        auto window = system.create_window(options);
        EXPECT_TRUE(window.has_value());
        platform::WebViewOptions view;
        view.label = std::string(CHROME_LABEL);
        view.url = system.asset_url("index.html");
        EXPECT_TRUE(system.create_webview(**window, std::move(view)).has_value());
        auto main = system.sim_window(MAIN_WINDOW_LABEL);
        (void)main->show();
        (void)main->set_focus();
        return *main;
    }

    // Events the chrome received, as "name payload".
    std::vector<std::string> chrome_events()
    {
        loop().run_pending();
        std::vector<std::string> out;
        if (auto chrome = system.sim_webview(CHROME_LABEL))
            for (const auto& [event, payload] : chrome->emitted())
                out.push_back(event + " " + payload);
        return out;
    }

    platform::sim::SimSystem system{platform::UserFolders{"/c", "/d", "/k", "/l"}};
    App app{system};
};

} // namespace ombrix::testing
