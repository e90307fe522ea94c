// Browser extensions on the desktop backend: WebKitGTK has none, so a service that has one turned on loads
// its page at once, the reason is logged once, and the status tells the chrome they cannot run here.

#include "core_desktop_fixture.h"
#include "desktop_test_log.h"
#include "extensions/extension_popups.h"
#include "extensions/extensions_folder.h"
#include "extensions/extensions_status.h"
#include "services/runtime_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace ombrix {
namespace {

// The fixture serves one small page to two services, writes an unpacked extension to disk and
// turns it on for both in the shared settings. The test then opens the services in turn, compares
// log counts, and asks the extension calls for their answers off the main thread.
constexpr std::string_view EXT = "0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10";
constexpr std::string_view NO_EXTENSIONS_LINE = "extensions: this engine has no browser extensions (WebKitGTK)";

class DesktopExtensions : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        (void)desktop_test::log_folder();
        m_server.pages["/page"] = "<!doctype html><title>ready</title><p>page</p>";
        // The core starts first because the folder below is looked up through the running app.
        start_core({{"a", "/page"}, {"b", "/page"}});
        auto folder = extensions_dir(*m_app) / "f1";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "manifest.json")
            << R"({"manifest_version":3,"name":"Tab Tidy","version":"1","action":{"default_popup":"p.html"}})";
        std::ofstream(folder / "p.html") << "<p>popup</p>";
        auto& shared = m_app->shared();
        // Held to the end of the set-up, so the settings and the services' lists change under one
        // lock.
        auto guard = shared.lock();
        Extension e;
        e.id = std::string(EXT);
        e.name = "Tab Tidy";
        e.folder = "f1";
        e.wv_id = "abcdefghijklmnopabcdefghijklmnop";
        shared.state.settings.extensions = {e};
        shared.state.settings.extensions_on = true;
        for (auto& s : shared.state.services)
            s.extensions = {std::string(EXT)};
    }

    // The title comes from the served document, so a match means that page really loaded.
    bool page_ready(const std::string& id)
    {
        return record_becomes(id, [](const ServiceRuntime& r) { return r.title == "ready"; });
    }
};

TEST_F(DesktopExtensions, AServiceWithAnExtensionOnLoadsAtOnceAndTheStatusSaysTheyCannotRun)
{
    auto before = desktop_test::log_count(NO_EXTENSIONS_LINE);
    open("a");
    EXPECT_TRUE(page_ready("a"));
    open("b");
    EXPECT_TRUE(page_ready("b"));
    // Two opens add one line: from 3 the count must reach 4, and 5 would mean one per service.
    EXPECT_EQ(desktop_test::log_count(NO_EXTENSIONS_LINE), before + 1);

    std::string status;
    std::vector<std::string> popups;
    // Starts out holding success, so the check for an error below cannot pass unless the call
    // assigned one.
    std::expected<void, std::string> opened;
    off_main([&] {
        status = extensions::extensions_status_json(*m_app);
        popups = extensions::extension_popups(*m_app, "a");
        opened = extensions::open_extension_popup(*m_app, "a", std::string(EXT));
    });
    auto parsed = nlohmann::json::parse(status);
    EXPECT_EQ(parsed["supported"], false);
    EXPECT_EQ(parsed["runtimeOk"], false);
    EXPECT_TRUE(popups.empty());
    // Stops the test here, since reading error() from a successful result is undefined.
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), extensions::EXTENSIONS_DONT_RUN_HERE);
}

} // namespace
} // namespace ombrix
