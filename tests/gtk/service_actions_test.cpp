// The sidebar's service actions through the core on real views: a page opened in the default browser (a
// handler of the test's own, registered the way desktops register one) and the page zoom steps.

#include "commands_desktop_fixture.h"
#include "services/runtime_records.h"
#include "state/service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::gtk::testing::run_until;

// GLib reads the folders of its handler table once, on first use: the test's default browser is set up
// before main, and every address it is given is written as one line to `opened.txt`.
struct BrowserHandler {
    BrowserHandler()
    {
        char* made = g_dir_make_tmp("service-actions-XXXXXX", nullptr);
        root = made ? made : "";
        g_free(made);
        if (root.empty())
            return;
        fs::create_directories(root / "data" / "applications");
        fs::create_directories(root / "config");
        {
            std::ofstream script(root / "browser.sh");
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened().string() << "'\n";
        }
        fs::permissions(root / "browser.sh", fs::perms::owner_all);
        std::ofstream(root / "data" / "applications" / "ombrix-test-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test browser\n"
            << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
            << "Exec=" << (root / "browser.sh").string() << " %u\n";
        std::ofstream(root / "config" / "mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/http=ombrix-test-browser.desktop\n"
            << "x-scheme-handler/https=ombrix-test-browser.desktop\n";
        const char* dirs = g_getenv("XDG_DATA_DIRS");
        std::string data_dirs = (root / "data").string() + ":" + (dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
        g_setenv("XDG_DATA_DIRS", data_dirs.c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", (root / "data").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (root / "config").c_str(), TRUE);
    }
    ~BrowserHandler()
    {
        std::error_code ec;
        if (!root.empty())
            fs::remove_all(root, ec);
    }
    fs::path opened() const { return root / "opened.txt"; }

    // The addresses the browser was given so far, in order.
    std::vector<std::string> addresses() const
    {
        std::ifstream in(opened());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    fs::path root;
};

const BrowserHandler g_browser;

// The page shows how wide its layout is in CSS pixels, which the page zoom divides.
constexpr std::string_view PAGE = R"html(<!doctype html><html><head><title>page</title></head>
<body style="margin:0"><p>A page</p></body></html>)html";

class ServiceActions : public testing::CommandsDesktopTest {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(g_browser.root.empty());
        m_server.pages["/a"] = std::string(PAGE);
        m_server.pages["/b"] = std::string(PAGE);
        start_core({{"a", "/a"}, {"b", "/b"}});
        start_commands();
    }

    bool ready(const std::string& id)
    {
        return record_becomes(id, [](const ServiceRuntime& r) { return r.status == ViewState::ready; });
    }

    double saved_zoom(const std::string& id)
    {
        auto guard = m_app->shared().lock();
        const Service* service = find_service(m_app->shared().state.services, id);
        return service ? service->zoom : -1;
    }

    // The page's layout width in CSS pixels, read afresh.
    std::optional<int> inner_width(const std::string& id)
    {
        auto view = service_webview(*m_app, id);
        if (!view)
            return std::nullopt;
        std::optional<platform::PlatformResult<std::string>> width;
        view->evaluate_in_page("window.innerWidth", [&](auto r) { width = std::move(r); });
        if (!run_until([&] { return width.has_value(); }) || !*width)
            return std::nullopt;
        return std::atoi((*width)->c_str());
    }
};

TEST_F(ServiceActions, OpenInBrowserHandsTheBrowserThePageShownOrTheServicesAddress)
{
    ASSERT_TRUE(g_browser.addresses().empty());
    open("a");
    ASSERT_TRUE(ready("a"));
    auto view = service_webview(*m_app, "a");
    ASSERT_TRUE(view);
    // The page moved on within its service: the browser gets where it is now, not the service's home.
    const std::string moved = m_server.url("/a?q=x;y&z=1");
    off_main([&] { (void)on_main(*m_app, [&] { return view->navigate(moved); }); });
    ASSERT_TRUE(run_until([&] {
        auto guard = m_app->shared().lock();
        auto* record = runtime_entry(m_app->shared().runtimes, "a");
        return record && record->url == moved && record->status == ViewState::ready;
    }));

    struct Case {
        const char* id;
        std::string expected_error; // empty: opened
        std::vector<std::string> addresses_after;
    };
    const Case cases[] = {
        {"a", "", {moved}},
        // Never woken: its own address.
        {"b", "", {moved, m_server.url("/b")}},
        {"gone", "unknown service", {moved, m_server.url("/b")}},
    };
    for (const auto& c : cases) {
        auto answer = invoke("open_in_browser", {{"id", c.id}});
        if (c.expected_error.empty()) {
            ASSERT_TRUE(answer) << c.id << ": " << answer.error();
            EXPECT_EQ(*answer, "null");
            // The browser is a process of its own: its line arrives when it has run.
            EXPECT_TRUE(run_until([&] { return g_browser.addresses() == c.addresses_after; })) << c.id;
        } else {
            EXPECT_EQ(answer, std::unexpected(c.expected_error)) << c.id;
        }
        EXPECT_EQ(g_browser.addresses(), c.addresses_after) << c.id;
    }
}

TEST_F(ServiceActions, ZoomStepsReachThePageAndAreKeptForTheNextWake)
{
    ASSERT_TRUE(m_window->show());
    open("a");
    ASSERT_TRUE(ready("a"));
    WebKitWebView* native = system().desktop_webview("svc-a")->native();
    std::optional<int> full;
    ASSERT_TRUE(run_until([&] {
        full = inner_width("a");
        return full && *full > 100;
    }));

    struct Step {
        int dir;
        double zoom;
    };
    const Step steps[] = {{1, 1.1}, {1, 1.25}, {-1, 1.1}, {0, 1.0}, {-1, 0.9}, {-1, 0.8}};
    for (const auto& step : steps) {
        auto answer = invoke("zoom_service", {{"id", "a"}, {"dir", step.dir}});
        ASSERT_TRUE(answer) << step.dir << ": " << answer.error();
        EXPECT_DOUBLE_EQ(json::parse(*answer).get<double>(), step.zoom);
        EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(native), step.zoom);
        EXPECT_DOUBLE_EQ(saved_zoom("a"), step.zoom);
        // The page lays itself out in the zoomed width once the engine has applied it.
        const int expected = static_cast<int>(std::lround(*full / step.zoom));
        std::optional<int> width;
        EXPECT_TRUE(run_until([&] {
            width = inner_width("a");
            return width && std::abs(*width - expected) <= 1;
        })) << "zoom " << step.zoom << ": width " << width.value_or(-1) << ", expected about " << expected;
    }

    // A sleeping service keeps the step and its view starts with it.
    EXPECT_FALSE(service_webview(*m_app, "b"));
    auto asleep = invoke("zoom_service", {{"id", "b"}, {"dir", 1}});
    ASSERT_TRUE(asleep) << asleep.error();
    EXPECT_DOUBLE_EQ(json::parse(*asleep).get<double>(), 1.1);
    EXPECT_DOUBLE_EQ(saved_zoom("b"), 1.1);
    open("b");
    ASSERT_TRUE(ready("b"));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(system().desktop_webview("svc-b")->native()), 1.1);

    EXPECT_EQ(invoke("zoom_service", {{"id", "gone"}, {"dir", 1}}), std::unexpected(std::string("unknown service")));
}

} // namespace
} // namespace ombrix
