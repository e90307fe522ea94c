#pragma once

// The core on the desktop backend with the command layer the chrome calls: commands are invoked as the chrome
// would, from its own page's origin, while the test thread serves the main context.

#include "commands/command_layer.h"
#include "core_desktop_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ombrix::testing {

class CommandsDesktopTest : public CoreDesktopTest {
protected:
    // Call from SetUp after `start_core`.
    void start_commands() { m_layer = std::make_unique<commands::CommandLayer>(*m_app); }
    void TearDown() override
    {
        m_layer.reset();
        CoreDesktopTest::TearDown();
    }

    // Invokes as the chrome would and serves the main context until the answer comes.
    std::expected<std::string, std::string> invoke(const std::string& name, const nlohmann::json& args)
    {
        auto answer = std::make_shared<std::optional<std::expected<std::string, std::string>>>();
        std::string page = m_app->system().asset_url("index.html");
        std::string origin = page.substr(0, page.find('/', page.find("://") + 3));
        platform::InvokeCall call{name, args.dump(), "chrome", "main", origin};
        m_layer->invoke(std::move(call), [answer](std::expected<std::string, std::string> a) { *answer = std::move(a); });
        EXPECT_TRUE(platform::gtk::testing::run_until([&] { return answer->has_value(); }, std::chrono::seconds(60)))
            << name;
        return answer->value_or(std::unexpected(std::string("no answer")));
    }

    std::unique_ptr<commands::CommandLayer> m_layer;
};

} // namespace ombrix::testing
