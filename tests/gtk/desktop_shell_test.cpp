// The shell's checks on the desktop backend: the calls of real web views reach the shell's command handler
// with the label and origin the backend reports, and the shell's navigation filter holds for the chrome.

#include "commands/command_layer.h"
#include "platform/desktop_system.h"
#include "shell/app.h"
#include "shell/chrome_view.h"
#include "shell/shared.h"
#include "base/json.h"
#include "bridge/page_script.h"
#include "platform/gtk/local_http_server.h"
#include "services/view_scripts.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

// The script is a file of its own because this page is served with default-src 'self', under which
// the engine would not run an inline one.
constexpr std::string_view PAGE = R"html(<!doctype html>
<html><head><meta charset="utf-8"><script type="module" src="/probe.js"></script></head><body></body></html>)html";

// Asks twice, then waits to be told to leave for an outside address.
constexpr std::string_view PROBE = R"js(
const host = window.__OMBRIX_HOST__;
const ask = (name) => host.invoke(name).catch(() => undefined);
(async () => {
  await ask('get_sandbox');
  await ask('no_such_command');
  await host.listen('leave', () => { location.href = 'https://example.com/'; });
  await host.listen('still-here', () => ask('get_sandbox'));
  await ask('get_sandbox');
})();
)js";

// One call with the answer the command layer gave it. The call is kept whole so that a test can
// check the label, origin, frame and arguments the backend reported.
struct Answered {
    platform::InvokeCall call;
    std::expected<std::string, std::string> answer;
};

// Serves the default main context on the calling thread until `done` holds, and tells whether it
// did. The condition is checked before any event is served, so one that already holds returns at
// once. Views and their calls make progress only while something like this runs.
bool run_until(const std::function<bool()>& done)
{
    // Only a guard against a hang; nothing is measured.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        // The iteration must not block: with no event coming, a blocking one would never get back
        // to the condition or the time limit. The 2 ms sleep is taken only when nothing was
        // dispatched, so waiting does not spin.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(2000);
    }
    return true;
}

// One system and one app serve the whole suite, while each test has its own window, command
// handler and list of answers. googletest builds a new fixture object per test, so `m_answered`
// starts empty and the counts the tests wait for begin at zero.
class DesktopShellTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The asset callback plays the program's own pages: the probe page and its script, and
        // status 404 for any other path.
        auto system = platform::create_desktop_system(platform::DesktopSetup{
            .args = {"desktop_shell_tests"}, .assets = [](std::string_view path) -> platform::AssetAnswer {
                if (path == "/index.html")
                    return {.mime_type = "text/html", .body = std::string(PAGE),
                            .content_security_policy = "default-src 'self'"};
                if (path == "/probe.js")
                    return {.mime_type = "text/javascript", .body = std::string(PROBE)};
                return {.status = 404};
            }});
        ASSERT_TRUE(system.has_value()) << system.error() << " (run these tests under xvfb-run)";
        s_system = std::move(*system);
        s_app = std::make_unique<App>(*s_system);
        s_app->sandbox_note.set(s_system->sandbox_sentence());
        s_app->register_shared(std::make_shared<Shared>(SharedSetup{.started = s_system->clock().monotonic()}));
    }
    static void TearDownTestSuite()
    {
        // The app was built on a reference to the system, so it has to go first.
        s_app.reset();
        s_system.reset();
    }

    void SetUp() override
    {
        // Set anew for every test, because the handler writes into that test's own `m_answered`.
        // It sits between the backend and the real command layer and changes neither the call nor
        // the answer.
        s_system->set_command_handler([this](platform::InvokeCall call, platform::InvokeReply reply) {
            // Copied before the call is moved into the layer, as the record needs it once the
            // answer comes.
            auto recorded = call;
            m_layer(std::move(call), [this, recorded, reply](auto answer) {
                // Recorded before the reply goes out, so whatever the page does on getting its
                // answer happens with the entry already in place. Entries therefore stand in the
                // order of the answers, which need not be the order of the calls.
                m_answered.push_back({recorded, answer});
                reply(std::move(answer));
            });
        });
        auto window = s_system->create_window({.label = "main", .title = "Ombrix", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
    }
    void TearDown() override { (void)m_window->destroy(); }

    // Opens a view in the test's window. `filter` decides which addresses the view may go to, and
    // `init` is a script for the view to run in its page, empty by default.
    std::shared_ptr<platform::WebView> open(std::string label, std::string url,
                                            std::function<bool(std::string_view)> filter, std::string init = {})
    {
        platform::WebViewOptions options{.label = std::move(label), .url = std::move(url), .init_script = init};
        options.auto_resize = true;
        options.navigation_allowed = std::move(filter);
        auto view = s_system->create_webview(*m_window, std::move(options));
        EXPECT_TRUE(view.has_value());
        return *view;
    }

    // The answered calls of one view, in the order they were answered. These are copies, so a
    // result stays as it was while later calls are added to the list.
    std::vector<Answered> from(std::string_view label) const
    {
        std::vector<Answered> answers;
        for (const auto& a : m_answered)
            if (a.call.webview_label == label)
                answers.push_back(a);
        return answers;
    }

    static inline std::unique_ptr<platform::System> s_system;
    static inline std::unique_ptr<App> s_app;
    // Initialised with each fixture object, which googletest makes after SetUpTestSuite; `s_app`
    // has to be set by then, since it is dereferenced here.
    platform::CommandHandler m_layer = commands::command_handler(*s_app);
    std::shared_ptr<platform::Window> m_window;
    std::vector<Answered> m_answered;
};

// Follows PROBE step by step: three calls, then the event that makes the page try to leave, then
// another event that shows its script is still running.
TEST_F(DesktopShellTest, TheChromesCallsAreAnsweredAndItsWayToAnOutsideAddressIsRefused)
{
    std::vector<std::pair<std::string, bool>> asked;
    // Wraps the shell's real filter to note each address asked about together with the decision.
    auto chrome = open("chrome", s_system->asset_url("index.html"), [&](std::string_view url) {
        bool allowed = chrome_navigation_allowed(*s_app, url);
        asked.emplace_back(url, allowed);
        return allowed;
    });
    // The third answer matters for more than the count: PROBE makes that call only after both
    // `listen` calls have resolved, so from here on the page is sure to hear "leave" and
    // "still-here".
    ASSERT_TRUE(run_until([&] { return from("chrome").size() == 3; }));
    auto answers = from("chrome");
    EXPECT_EQ(answers[0].call.origin, "ombrix://localhost");
    EXPECT_EQ(answers[0].call.window_label, "main");
    ASSERT_TRUE(answers[0].answer.has_value()) << answers[0].answer.error();
    EXPECT_NE(answers[0].answer->find("WebKitGTK"), std::string::npos) << *answers[0].answer;
    EXPECT_EQ(answers[1].answer, std::unexpected(std::string("Command no_such_command not found")));

    ASSERT_TRUE(chrome->emit("leave", "null"));
    // The first question was the page's own load; the second comes from the page setting
    // `location.href` on "leave".
    ASSERT_TRUE(run_until([&] { return asked.size() == 2; }));
    EXPECT_EQ(asked[0], (std::pair<std::string, bool>{"ombrix://localhost/index.html", true}));
    EXPECT_EQ(asked[1], (std::pair<std::string, bool>{"https://example.com/", false}));
    // The page is still the chrome's: it answers, from its own origin.
    ASSERT_TRUE(chrome->emit("still-here", "null"));
    ASSERT_TRUE(run_until([&] { return from("chrome").size() == 4; }));
    EXPECT_TRUE(from("chrome")[3].answer.has_value());
    EXPECT_EQ(chrome->url(), "ombrix://localhost/index.html");
}

// What the chrome is told about the system is this system's: the report, the state's platform word and the
// sandbox's answer to a retry.
TEST_F(DesktopShellTest, TheChromeIsToldOfThisSystemAndItsEngine)
{
    // Calls the command layer directly, with the label and origin the chrome's page would have, so
    // no view is opened and nothing is added to `m_answered`. The answer has to come before the
    // call returns: the main context is not served here, and the callback writes to a local
    // variable.
    auto ask = [this](std::string name) {
        std::optional<std::expected<std::string, std::string>> answer;
        m_layer({std::move(name), "{}", "chrome", "main", "ombrix://localhost"}, [&](auto a) { answer = a; });
        EXPECT_TRUE(answer.has_value());
        return answer.value_or(std::unexpected(std::string("no answer")));
    };
    auto report = ask("get_diagnostics");
    ASSERT_TRUE(report.has_value()) << report.error();
    // The answer is JSON text holding one string. Parsing it turns the escaped line breaks into
    // real ones, which the search for "\nOS: " needs.
    std::string text = json::parse(*report).value().get<std::string>();
    auto facts = s_system->platform_facts();
    // The leading line break pins "OS:" to the start of a line, and the engine has to stand on the
    // very next one.
    EXPECT_NE(text.find("\nOS: " + facts.os + "\nEngine: WebKitGTK "), std::string::npos) << text;
    EXPECT_EQ(text.find("WebView2"), std::string::npos) << text;
    EXPECT_EQ(text.find("Windows"), std::string::npos) << text;

    auto state = ask("get_state");
    ASSERT_TRUE(state.has_value()) << state.error();
    auto chrome_state = json::parse(*state).value();
    EXPECT_EQ(chrome_state["platform"], "linux");
    EXPECT_EQ(chrome_state["codesigned"], false);

    auto sandbox = ask("get_sandbox");
    auto retried = ask("retry_sandbox");
    ASSERT_TRUE(sandbox.has_value() && retried.has_value());
    // Position 1, not 0, because the answer is still JSON text and begins with a quotation mark.
    // When the sandbox is already on, a retry must leave the sentence as it was; otherwise the
    // retry may change it.
    if (sandbox->find("On. ") == 1) {
        EXPECT_EQ(*retried, *sandbox);
    }
    // Whatever the retry answered is also what a later question gets.
    EXPECT_EQ(ask("get_sandbox"), retried);
}

// Same page, same origin and the same three calls as the chrome's, so the label alone makes the
// difference. PROBE catches each refusal, which is why all three calls still arrive.
TEST_F(DesktopShellTest, AViewWhoseLabelIsNotChromeIsRefusedEvenOnTheChromesPage)
{
    auto view = open("svc-probe", s_system->asset_url("index.html"), nullptr);
    ASSERT_TRUE(run_until([&] { return from("svc-probe").size() == 3; }));
    for (const auto& a : from("svc-probe")) {
        EXPECT_EQ(a.call.origin, "ombrix://localhost");
        // This holds for no_such_command too: it is refused like the others instead of being "not
        // found", so such a view does not learn which commands exist.
        EXPECT_EQ(a.answer, std::unexpected("Command " + a.call.name + " not allowed by ACL"));
    }
}

TEST_F(DesktopShellTest, TheChromeViewOnAPageOfAnotherOriginIsRefused)
{
    // Its filter lets everything through here, so that only the origin of the call stands in the way.
    auto view = open("chrome", "data:text/html,<p>elsewhere</p>", [](std::string_view) { return true; },
                     "window.__OMBRIX_HOST__.invoke('get_sandbox').catch(() => undefined);");
    ASSERT_TRUE(run_until([&] { return from("chrome").size() == 1; }));
    // A data: page has an opaque origin, which is written as the word "null"; this is that text,
    // not a missing value.
    EXPECT_EQ(from("chrome")[0].call.origin, "null");
    EXPECT_EQ(from("chrome")[0].answer, std::unexpected(std::string("Command get_sandbox not allowed by ACL")));
}

// The page reports what the page script left it, calls the bridge and a command it may not call; its frame
// of the same site calls the bridge too.
constexpr std::string_view SERVICE_PAGE = R"html(<!doctype html><html><head><script>
const host = window.__OMBRIX_HOST__;
const seen = { bridge: window.__ombrixBridge === true, print: typeof window.__ombrixPrint };
host.invoke('get_state').catch(() => undefined);
host.invoke('service_bridge', { msg: { kind: 'nav' } }).then((answer) => {
  document.title = JSON.stringify(Object.assign(seen, { answer }));
});
</script></head><body><iframe src="/frame"></iframe></body></html>)html";

// Sends n as 1 if the page script has run in the frame and 0 if not, so the test can read this
// from the call's arguments.
constexpr std::string_view SERVICE_FRAME = R"html(<!doctype html><html><head><script>
window.__OMBRIX_HOST__.invoke('service_bridge', { msg: { kind: 'unread', n: window.__ombrixBridge ? 1 : 0 } });
</script></head><body></body></html>)html";

// Runs the real page script in a page and its iframe, both from the local server, and compares
// what each may call. The calls are read from `m_answered`; what the page itself saw comes back
// through its title.
TEST_F(DesktopShellTest, AServicePageAndItsFrameReachTheBridgeThroughThePageChannel)
{
    platform::gtk::testing::LocalHttpServer server;
    ASSERT_EQ(server.error(), "");
    server.pages["/svc"] = std::string(SERVICE_PAGE);
    server.pages["/frame"] = std::string(SERVICE_FRAME);
    char* root = g_dir_make_tmp("desktop-shell-svc-XXXXXX", nullptr);
    ASSERT_NE(root, nullptr);
    std::string folder = root;
    g_free(root);

    PageScriptFill fill;
    fill.defer = std::string(bridge::defer_fragment());
    std::string title;
    // The page script must not be limited to the main frame here, as the check of the frame's `n`
    // depends on it running there too.
    platform::WebViewOptions options{.label = "svc-a",
                                     .url = server.url("/svc"),
                                     .init_script = fill_page_script(bridge::built_page_script(), fill),
                                     .init_script_main_frame_only = false,
                                     .data_folder = folder,
                                     .hardware_acceleration = false};
    options.on_title = [&title](std::string_view t) { title = t; };
    auto view = s_system->create_webview(*m_window, std::move(options));
    ASSERT_TRUE(view.has_value()) << view.error();
    // The page script sends messages of its own besides the page's (capabilities, the toolbar's hello).
    std::map<std::string, Answered> by_kind;
    // Rebuilds the map from all answers so far and returns how many of the three awaited kinds are
    // present. A repeated kind counts once, the latest entry winning, and other messages are
    // passed over.
    auto page_calls = [&] {
        by_kind.clear();
        for (const auto& a : from("svc-a")) {
            // Sorted out before the arguments are read, because this call carries no `msg`.
            if (a.call.name == "get_state") {
                by_kind["get_state"] = a;
                continue;
            }
            auto kind = json::parse(a.call.args_json).value()["msg"]["kind"].get<std::string>();
            if (kind == "nav" || kind == "unread")
                by_kind[kind] = a;
        }
        return by_kind.size();
    };
    // The title needs its own condition: the page sets it only after the answer to "nav" has
    // reached it, which is later than the moment that answer is recorded.
    ASSERT_TRUE(run_until([&] { return page_calls() == 3 && !title.empty(); }));

    // The server's address with no path, which is the form an origin takes.
    std::string origin = server.url("");
    for (const auto& a : from("svc-a")) {
        EXPECT_EQ(a.call.origin, origin) << a.call.name;
        if (a.call.name == "get_state") {
            EXPECT_EQ(a.answer, std::unexpected(std::string("Command get_state not allowed by ACL")));
            continue;
        }
        ASSERT_EQ(a.call.name, "service_bridge");
        ASSERT_TRUE(a.answer.has_value()) << a.answer.error();
        EXPECT_EQ(*a.answer, "null");
    }
    // Page and frame share one label and one origin; the frame's main flag is what tells their
    // calls apart.
    EXPECT_TRUE(by_kind["nav"].call.frame.main);
    EXPECT_FALSE(by_kind["unread"].call.frame.main);
    // The frame of the page's own site has the page script too.
    EXPECT_EQ(json::parse(by_kind["unread"].call.args_json).value()["msg"]["n"], 1);
    // The null under "answer" is the bridge's "null" text as the page received it, so the reply
    // made the whole way back.
    EXPECT_EQ(json::parse(title).value(), (json::Value{{"bridge", true}, {"print", "function"}, {"answer", nullptr}}));
    (void)(*view)->close();
    // With an error code given, a folder that cannot be removed does not throw and so does not
    // fail the test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
} // namespace ombrix

namespace ombrix {
namespace {

// A service page that uses the page features and tells in its title what it saw of them.
constexpr std::string_view FEATURES_PAGE = R"html(<!doctype html><html><head><title>-</title><script>
const seen = { permission: Notification.permission };
new Notification('Hello', { body: 'from the page', tag: 'greeting' });
navigator.setAppBadge(3);
new MutationObserver(() => {
  const host = document.querySelector('html > div[popover]');
  if (!host) return;
  seen.topLayer = host.matches(':popover-open');
  document.title = JSON.stringify(seen);
}).observe(document.documentElement, { childList: true });
</script></head><body></body></html>)html";

// Goes both ways: first the page's notification, badge and hello come in as bridge messages, then
// a message is posted to the page and the toolbar's appearance is read from the title.
TEST_F(DesktopShellTest, AServicePageCarriesThePageFeatures)
{
    platform::gtk::testing::LocalHttpServer server;
    ASSERT_EQ(server.error(), "");
    server.pages["/features"] = std::string(FEATURES_PAGE);
    char* root = g_dir_make_tmp("desktop-shell-features-XXXXXX", nullptr);
    ASSERT_NE(root, nullptr);
    std::string folder = root;
    g_free(root);

    PageScriptFill fill;
    fill.defer = std::string(bridge::defer_fragment());
    fill.pick_selector = std::string(bridge::pick_selector_fragment());
    fill.own_dark = std::string(bridge::own_dark_fragment());
    std::string title;
    platform::WebViewOptions options{.label = "svc-f",
                                     .url = server.url("/features"),
                                     .init_script = fill_page_script(bridge::built_page_script(), fill),
                                     .init_script_main_frame_only = false,
                                     .data_folder = folder,
                                     .hardware_acceleration = false};
    options.on_title = [&title](std::string_view t) { title = t; };
    auto view = s_system->create_webview(*m_window, std::move(options));
    ASSERT_TRUE(view.has_value()) << view.error();

    // The `msg` part of every bridge call the view has had answered so far.
    auto messages = [this] {
        std::vector<json::Value> out;
        for (const auto& a : from("svc-f"))
            if (a.call.name == "service_bridge")
                out.push_back(json::parse(a.call.args_json).value()["msg"]);
        return out;
    };
    // A message matches when it holds every wanted key with the same value; further keys do not
    // matter. So {kind: unread, n: 3} also matches a message that carries more fields, but not one
    // where n is 2.
    auto has = [&](const json::Value& wanted) {
        for (const auto& m : messages()) {
            bool all = true;
            for (const auto& [key, value] : wanted.items())
                all = all && m.contains(key) && m[key] == value;
            if (all)
                return true;
        }
        return false;
    };
    // Only this check waits. The two after it look once, so they rely on the notification and the
    // badge having been answered by the time hello has.
    ASSERT_TRUE(run_until([&] { return has({{"kind", "pill"}, {"action", "hello"}}); }));
    EXPECT_TRUE(has({{"kind", "notify"}, {"title", "Hello"}, {"body", "from the page"}, {"tag", "greeting"}}));
    EXPECT_TRUE(has({{"kind", "unread"}, {"n", 3}}));
    for (const auto& a : from("svc-f")) {
        ASSERT_TRUE(a.answer.has_value()) << a.answer.error();
        EXPECT_EQ(*a.answer, "null");
    }

    // The core's answer to hello: the toolbar is built in the top layer.
    ASSERT_TRUE((*view)->post_page_message(R"({"ombrix":"__ombrixPill","args":[{"on":true}]})").has_value());
    // The page starts with the title "-", so a title that is merely not empty would end the wait
    // too early. Only the observer's JSON report begins with a brace.
    ASSERT_TRUE(run_until([&] { return title.starts_with("{"); }));
    EXPECT_EQ(json::parse(title).value(), (json::Value{{"permission", "granted"}, {"topLayer", true}}));
    (void)(*view)->close();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace
} // namespace ombrix
