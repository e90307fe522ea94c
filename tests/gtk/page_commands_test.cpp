// The chrome's commands on a service's page against real views: clearing the data signs the page out and
// loads it again at its address, and a print reaches the engine only from the page on screen.

#include "commands_desktop_fixture.h"
#include "services/runtime_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ombrix {
namespace {

using nlohmann::json;
using platform::gtk::testing::run_until;

// The page puts what it sees of its store into its title; "?set=X" first signs in as X. A store it cannot
// use puts the engine's error there instead, for the test's message.
constexpr std::string_view STORE_PAGE = R"html(<!doctype html><html><head><script>
try {
  const who = new URLSearchParams(location.search).get('set');
  if (who) { document.cookie = 'sid=' + who + '; max-age=86400; path=/'; localStorage.setItem('k', who); }
  document.title = JSON.stringify({ cookie: document.cookie, storage: localStorage.getItem('k') });
} catch (e) {
  document.title = 'the store failed: ' + e;
}
</script></head><body></body></html>)html";

class PageCommands : public testing::CommandsDesktopTest {
protected:
    void SetUp() override
    {
        m_server.pages["/store"] = std::string(STORE_PAGE);
        start_core({{"a", "/store"}, {"b", "/store"}});
        start_commands();
    }

    static bool reports(const ServiceRuntime& r, const json& want)
    {
        return json::accept(r.title) && json::parse(r.title) == want;
    }

    // Waits until the service's page says it is visible; the page script prints only then.
    bool page_visible(const std::string& id)
    {
        auto view = service_webview(*m_app, id);
        if (!view)
            return false;
        return run_until(
            [&] {
                std::optional<platform::PlatformResult<std::string>> state;
                view->evaluate_in_page("document.visibilityState", [&](auto r) { state = std::move(r); });
                run_until([&] { return state.has_value(); });
                return state && *state && **state == "\"visible\"";
            },
            std::chrono::seconds(30));
    }
};

TEST_F(PageCommands, ClearingTheDataSignsThePageOutAndLoadsItAtItsAddress)
{
    open("a");
    auto view = service_webview(*m_app, "a");
    ASSERT_TRUE(view);
    // The view's first page comes first: WebKit, asked for another address while a new view's first load
    // has not reached the network yet, may start that load with no address and never send its request.
    ASSERT_TRUE(record_becomes("a", [](const ServiceRuntime& r) { return reports(r, {{"cookie", ""}, {"storage", nullptr}}); }));
    off_main([&] { (void)on_main(*m_app, [&] { return view->navigate(m_server.url("/store?set=A")); }); });
    ASSERT_TRUE(record_becomes("a", [](const ServiceRuntime& r) {
        return reports(r, {{"cookie", "sid=A"}, {"storage", "A"}});
    }));

    auto cleared = invoke("clear_service_data", {{"id", "a"}});
    ASSERT_TRUE(cleared) << cleared.error();
    EXPECT_EQ(*cleared, "null");
    const std::string home = m_server.url("/store");
    EXPECT_TRUE(record_becomes("a", [&](const ServiceRuntime& r) {
        return r.url == home && reports(r, {{"cookie", ""}, {"storage", nullptr}});
    }));
}

TEST_F(PageCommands, APrintReachesTheEngineOnlyFromThePageOnScreen)
{
    // The page script prints only while its page is visible.
    ASSERT_TRUE(m_window->show());
    open("a");
    ASSERT_TRUE(record_becomes("a", [](const ServiceRuntime& r) { return r.status == ViewState::ready; }));
    ASSERT_TRUE(page_visible("a"));
    WebKitWebView* native = system().desktop_webview("svc-a")->native();
    int prints = 0;
    // Handled here, so that no print dialog waits for a person.
    gulong handler = g_signal_connect(native, "print",
                                      G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer data) {
                                          ++*static_cast<int*>(data);
                                          return gboolean(TRUE);
                                      }),
                                      &prints);
    auto printed = invoke("print_service", {{"id", "a"}});
    ASSERT_TRUE(printed) << printed.error();
    EXPECT_EQ(*printed, "true");
    EXPECT_TRUE(run_until([&] { return prints == 1; }, std::chrono::seconds(30)));

    open("b");
    auto off_screen = invoke("print_service", {{"id", "a"}});
    ASSERT_TRUE(off_screen) << off_screen.error();
    EXPECT_EQ(*off_screen, "false");
    open("a");
    ASSERT_TRUE(page_visible("a"));
    auto again = invoke("print_service", {{"id", "a"}});
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(run_until([&] { return prints == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(prints, 2) << "the print asked off screen never reached the engine";
    g_signal_handler_disconnect(native, handler);
}

} // namespace
} // namespace ombrix
