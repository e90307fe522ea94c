/*
 * Runs real web views in a window and checks both directions of the bridge between a page and the
 * program. The page's script calls the host object, the fixture's command handler records the
 * calls and answers them, and events emitted on the view make the page report again. Nothing
 * arrives until the main loop turns, so a test waits with `run_until` or `wait_report` before it
 * reads what was recorded. Further tests cover the navigation filter, caller origins, a terminated
 * web process, the program's own scheme and the placing of views on the stage.
 */
#include "desktop_test_support.h"
#include "local_http_server.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;
using nlohmann::json;

// The page reports what it sees through the host object; the test answers and emits from here.
constexpr std::string_view PAGE = R"html(<!doctype html>
<html><head><meta charset="utf-8">
<script>window.inlineRan = true;</script>
<script type="module" src="/page.js"></script>
</head><body><p>fixture</p></body></html>)html";

// Every step is awaited, so "listening" comes last: once it is recorded, the earlier reports are
// in and every listener is registered. Events emitted before then could find nobody listening. The
// `stop()` call takes the second "ping" listener away before "flush" is registered.
constexpr std::string_view PAGE_SCRIPT = R"js(
const host = window.__OMBRIX_HOST__;
const report = (what, data = {}) => host.invoke('report', { what, ...data });
(async () => {
  let replaced = false;
  try { window.__OMBRIX_HOST__ = null; } catch (e) {}
  replaced = window.__OMBRIX_HOST__ !== host;
  await report('loaded', { inline: window.inlineRan === true, origin: location.origin, frozen: Object.isFrozen(host), replaced });
  try {
    await host.invoke('fail');
    await report('fail', { rejected: false });
  } catch (e) {
    await report('fail', { rejected: true, type: typeof e, text: String(e) });
  }
  try {
    await host.invoke('report', [1]);
  } catch (e) {
    await report('array args', { typeError: e instanceof TypeError });
  }
  await host.listen('ping', (message) => report('ping', { message }));
  const stop = await host.listen('ping', () => report('second listener'));
  stop();
  await host.listen('flush', () => report('flushed'));
  await host.listen('navigate-away', () => { location.href = 'https://example.invalid/'; });
  await host.listen('go', (message) => { location.href = message.payload; });
  await report('listening');
})();
)js";

// Without 'unsafe-inline' the page's inline script must not run, while /page.js, from the page's
// own origin, may. `inlineRan` then stays undefined and is reported as false.
constexpr std::string_view POLICY = "default-src 'self'; script-src 'self'";

// The records grow for the length of one test and are not cleared between page loads, so counts
// and indexes run from the start of the test.
class DesktopWebViewTest : public testing::DesktopTest {
protected:
    void SetUp() override
    {
        assets().pages["/index.html"] = {.mime_type = "text/html", .body = std::string(PAGE),
                                         .content_security_policy = std::string(POLICY)};
        assets().pages["/page.js"] = {.mime_type = "text/javascript", .body = std::string(PAGE_SCRIPT)};
        // Answers at once, within the call. The call is recorded before the reply, so a report can
        // be read even when the page has not yet seen its answer.
        system().set_command_handler([this](InvokeCall call, InvokeReply reply) {
            m_calls.push_back(call);
            if (call.name == "fail")
                reply(std::unexpected(std::string("it failed")));
            else
                reply(std::string("true"));
        });
        auto window = system().create_window({.label = "main", .title = "Fixture", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
    }
    // The window is null when SetUp stopped at its assertion. The handler captures the fixture and
    // is taken off before the fixture goes.
    void TearDown() override
    {
        if (m_window)
            (void)m_window->destroy();
        system().set_command_handler(nullptr);
    }

    std::shared_ptr<WebView> open_chrome(std::string label = "chrome")
    {
        WebViewOptions options{.label = std::move(label), .url = system().asset_url("index.html")};
        options.auto_resize = true;
        // Notes the address before deciding, so refused navigations are in `m_asked` too.
        options.navigation_allowed = [this](std::string_view url) {
            m_asked.emplace_back(url);
            return url.starts_with("ombrix:");
        };
        options.on_process_failure = [this](const ProcessFailure& f) { m_failures.push_back(f); };
        auto view = system().create_webview(*m_window, std::move(options));
        EXPECT_TRUE(view.has_value()) << view.error();
        return *view;
    }

    // The args of the latest report of `what`.
    std::optional<json> report(std::string_view what) const
    {
        // Searches from the newest call back, so after a reload the report of the later page load
        // is found.
        for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
            if (it->name != "report")
                continue;
            auto args = json::parse(it->args_json);
            if (args.value("what", "") == what)
                return args;
        }
        return std::nullopt;
    }
    std::size_t reports(std::string_view what) const
    {
        return std::ranges::count_if(m_calls, [&](const InvokeCall& c) {
            return c.name == "report" && json::parse(c.args_json).value("what", "") == what;
        });
    }
    // `n` is a total since the test began: after one load and a reload, wait for "listening" with
    // 2, as 1 is already met by the first load.
    bool wait_report(std::string_view what, std::size_t n = 1)
    {
        return run_until([&] { return reports(what) >= n; });
    }

    std::shared_ptr<Window> m_window;
    std::vector<InvokeCall> m_calls;
    std::vector<std::string> m_asked;
    std::vector<ProcessFailure> m_failures;
};

TEST_F(DesktopWebViewTest, TheChromePageTalksToTheCoreThroughTheHostObject)
{
    auto view = open_chrome();
    ASSERT_TRUE(wait_report("listening"));

    // A reference into `m_calls`, which a further call may reallocate; it is read here before the
    // main loop runs again.
    const InvokeCall& first = m_calls.front();
    EXPECT_EQ(first.webview_label, "chrome");
    EXPECT_EQ(first.window_label, "main");
    EXPECT_EQ(first.origin, "ombrix://localhost");
    auto loaded = report("loaded");
    EXPECT_EQ((*loaded)["inline"], false) << "the policy header did not reach the page";
    EXPECT_EQ((*loaded)["origin"], "ombrix://localhost");
    EXPECT_EQ((*loaded)["frozen"], true);
    EXPECT_EQ((*loaded)["replaced"], false);
    // The promise rejects with the handler's error text itself, a plain string and not an Error
    // object.
    EXPECT_EQ(*report("fail"), (json{{"what", "fail"}, {"rejected", true}, {"type", "string"}, {"text", "it failed"}}));
    EXPECT_EQ((*report("array args"))["typeError"], true);
    EXPECT_EQ(assets().requests["/index.html"], 1);

    // "flush" is sent after "ping", so its report marks the point at which a stopped listener
    // would have had its chance. Only then does a count of zero for "second listener" mean
    // anything.
    ASSERT_TRUE(view->emit("ping", R"({"n":1})"));
    ASSERT_TRUE(view->emit("flush", "null"));
    ASSERT_TRUE(wait_report("flushed"));
    EXPECT_EQ((*report("ping"))["message"], (json{{"event", "ping"}, {"payload", {{"n", 1}}}}));
    EXPECT_EQ(reports("second listener"), 0u);
    EXPECT_EQ(view->emit("ping", "\xff").error(), "the event is not UTF-8 text");
}

TEST_F(DesktopWebViewTest, TheFilterDecidesEveryNavigationAndARefusedOneLeavesThePage)
{
    auto view = open_chrome();
    ASSERT_TRUE(wait_report("listening"));
    EXPECT_EQ(m_asked, (std::vector<std::string>{"ombrix://localhost/index.html"})); // the first load too

    ASSERT_TRUE(view->emit("navigate-away", "null"));
    ASSERT_TRUE(run_until([&] { return m_asked.size() == 2; }));
    EXPECT_EQ(m_asked[1], "https://example.invalid/");
    // The "flush" listener lives in the first page's script, so an answer shows that the page is
    // still there and running after the refusal.
    ASSERT_TRUE(view->emit("flush", "null"));
    ASSERT_TRUE(wait_report("flushed"));
    EXPECT_EQ(view->url(), "ombrix://localhost/index.html");
}

// The view works out a caller's origin once for each address it shows: a call after a navigation carries
// the origin of the page that made it, there and back again.
TEST_F(DesktopWebViewTest, EveryCallCarriesTheOriginOfThePageThatMadeIt)
{
    testing::LocalHttpServer server;
    ASSERT_EQ(server.error(), "");
    server.pages["/elsewhere"] = R"html(<!doctype html><meta charset="utf-8"><script>
window.__OMBRIX_HOST__.invoke('report', { what: 'elsewhere' });
</script>)html";
    const std::string elsewhere = server.url("/elsewhere");
    WebViewOptions options{.label = "chrome", .url = system().asset_url("index.html")};
    options.auto_resize = true;
    options.navigation_allowed = [&](std::string_view url) { return url.starts_with("ombrix:") || url == elsewhere; };
    auto view = system().create_webview(*m_window, std::move(options));
    ASSERT_TRUE(view.has_value()) << view.error();
    ASSERT_TRUE(wait_report("listening"));

    // Counts from the oldest call, unlike `report`. `++seen` is reached only when name and `what`
    // both match, so with n = 2 "loaded" gives the call of the second page load.
    auto origin_of_report = [&](std::string_view what, std::size_t n) {
        std::size_t seen = 0;
        for (const InvokeCall& call : m_calls)
            if (call.name == "report" && json::parse(call.args_json).value("what", "") == what && ++seen == n)
                return call.origin;
        return std::string("(no such report)");
    };
    // `dump()` turns the address into a quoted JSON string, which the page reads as
    // `message.payload`.
    ASSERT_TRUE((*view)->emit("go", json(elsewhere).dump()));
    ASSERT_TRUE(wait_report("elsewhere"));
    EXPECT_EQ(origin_of_report("elsewhere", 1), server.url(""));

    // The page at /elsewhere registers no "go" listener, so the way back is started from the view
    // itself.
    webkit_web_view_load_uri(system().desktop_webview("chrome")->native(), system().asset_url("index.html").c_str());
    ASSERT_TRUE(wait_report("listening", 2));
    EXPECT_EQ(origin_of_report("loaded", 2), "ombrix://localhost");
    EXPECT_EQ(origin_of_report("listening", 2), "ombrix://localhost");
}

TEST_F(DesktopWebViewTest, AnEndedWebProcessIsReportedAndAReloadBringsThePageBack)
{
    auto view = open_chrome();
    ASSERT_TRUE(wait_report("listening"));
    webkit_web_view_terminate_web_process(system().desktop_webview("chrome")->native());
    ASSERT_TRUE(run_until([&] { return !m_failures.empty(); }));
    EXPECT_EQ(m_failures[0].kind, ProcessFailureKind::render_exited);
    EXPECT_EQ(process_failure_details(m_failures[0]), ", terminated");

    ASSERT_TRUE(view->reload());
    EXPECT_TRUE(wait_report("listening", 2));
}

TEST_F(DesktopWebViewTest, OnlyViewsOfTheProgramsOwnPagesCanLoadThem)
{
    auto chrome = open_chrome();
    auto other = system().create_webview(*m_window, {.label = "svc-fixture", .url = "about:blank"});
    ASSERT_TRUE(other.has_value());
    ASSERT_TRUE(wait_report("listening"));
    // Taken after the chrome page has finished loading, so that its own request is already counted
    // and any increase would come from the other view.
    int served = assets().requests["/index.html"];

    WebKitWebView* native = system().desktop_webview("svc-fixture")->native();
    bool failed = false;
    SignalConnection on_failed(native, "load-failed",
                               G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer flag) {
                                   *static_cast<bool*>(flag) = true;
                                   // TRUE tells WebKit that the failure is handled, so it does not
                                   // load its own error page.
                                   return gboolean(TRUE);
                               }),
                               &failed);
    webkit_web_view_load_uri(native, "ombrix://localhost/index.html");
    ASSERT_TRUE(run_until([&] { return failed; }));
    EXPECT_EQ(assets().requests["/index.html"], served);
}

TEST_F(DesktopWebViewTest, ViewsLieOnTheStageAtTheirBoundsAndCloseAlone)
{
    auto chrome = open_chrome();
    WebViewOptions options{.label = "svc-bounds", .url = "about:blank"};
    options.bounds = {10, 20, 300, 200};
    auto service = system().create_webview(*m_window, std::move(options));
    ASSERT_TRUE(service.has_value());
    EXPECT_EQ(system().create_webview(*m_window, {.label = "svc-bounds"}).error(),
              "a web view labelled svc-bounds exists already");
    ASSERT_TRUE(m_window->show());

    auto allocation = [&](std::string_view label) {
        // An overlay child has a window of its own, so its place is found through the window's coordinates.
        GtkWidget* widget = GTK_WIDGET(system().desktop_webview(label)->native());
        int x = -1, y = -1;
        gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
        return PhysicalRect{x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
    };
    // GTK allocates sizes while the main loop runs, so new bounds are waited for and not read
    // straight after the call.
    ASSERT_TRUE(run_until([&] { return allocation("svc-bounds") == PhysicalRect{10, 20, 300, 200}; }));
    EXPECT_EQ(allocation("chrome"), (PhysicalRect{0, 0, 800, 600}));
    ASSERT_TRUE((*service)->set_bounds({0, 0, 50, 40}));
    EXPECT_TRUE(run_until([&] { return allocation("svc-bounds") == PhysicalRect{0, 0, 50, 40}; }));
    EXPECT_TRUE(chrome->move_to_bottom());

    auto views = system().window_webviews("main");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->label(), "chrome");
    // No loop turn follows: the view must be off the window's list and no longer alive as soon as
    // `close` returns. The test's own pointer keeps the object around to be asked.
    ASSERT_TRUE((*service)->close());
    EXPECT_FALSE((*service)->alive());
    EXPECT_EQ(system().window_webviews("main").size(), 1u);
    EXPECT_TRUE(chrome->alive());
}

} // namespace
} // namespace ombrix::platform::gtk
