// A service page's notification on the desktop, end to end: the page's own `new Notification` reaches a
// notification server (a stand-in on the test's private session bus) through the page channel and the core,
// a click on the toast leads back to the page's own click handler, and the copy button of a one-time code
// puts the code on the clipboard.

#include "core_desktop_fixture.h"
#include "desktop_test_log.h"

#include "bridge/posted_toasts.h"
#include "commands/command_layer.h"
#include "platform/gtk/fake_bus_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {
namespace {

using platform::gtk::testing::FakeBusService;
using platform::gtk::testing::run_until;

constexpr const char* NOTIFICATIONS_XML = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>)";

constexpr std::string_view MAIL_PAGE = R"html(<!doctype html><html><head><script>
window.notify = (title, body) => {
  const n = new Notification(title, { body });
  n.onclick = () => { window.clicked = (window.clicked || 0) + 1; };
  return 'asked';
};
</script></head><body>mail</body></html>)html";

struct Shown {
    guint32 id = 0;
    std::string summary;
    std::string body;
    std::vector<std::string> actions; // id, label, id, label…
};

class Notifications : public testing::CoreDesktopTest {
protected:
    void SetUp() override
    {
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus (the test runs under dbus-run-session)";
        m_server_bus = std::make_unique<FakeBusService>(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS_XML,
            [this](const std::string& method, GVariant* parameters) -> GVariant* {
                if (method == "Notify")
                    return g_variant_new("(u)", record(parameters));
                if (method == "GetCapabilities") {
                    const char* caps[] = {"body", "actions", nullptr};
                    return g_variant_new("(^as)", caps);
                }
                if (method == "GetServerInformation")
                    return g_variant_new("(ssss)", "fake", "ombrix", "1", "1.2");
                return nullptr;
            });
        ASSERT_TRUE(m_server_bus->owns_name());
        (void)desktop_test::log_folder();
        m_server.pages["/mail"] = std::string(MAIL_PAGE);
        m_server.pages["/chat"] = "<!doctype html><title>chat</title><body>chat</body>";
        start_core({{"a", "/mail"}, {"b", "/chat"}});
        system().set_command_handler(commands::command_handler(*m_app));
        register_notification_action_handler(*m_app);
    }
    void TearDown() override
    {
        CoreDesktopTest::TearDown();
        m_server_bus.reset();
    }

    guint32 record(GVariant* parameters)
    {
        Shown s;
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        GVariantIter* actions = nullptr;
        GVariantIter* hints = nullptr;
        guint32 replaces = 0;
        gint32 timeout = 0;
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                      &timeout);
        s.summary = summary;
        s.body = body;
        const char* action = nullptr;
        while (g_variant_iter_loop(actions, "&s", &action))
            s.actions.emplace_back(action);
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        std::lock_guard lock(m_mutex);
        s.id = replaces ? replaces : ++m_next_id;
        m_shown.push_back(s);
        return s.id;
    }
    std::vector<Shown> shown()
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

    std::optional<std::string> evaluate(const std::string& expression)
    {
        auto view = system().desktop_webview("svc-a");
        if (!view)
            return std::nullopt;
        std::optional<std::string> value;
        platform::gtk::testing::evaluate_in_page_world(*view, expression, [&](platform::PlatformResult<std::string> v) {
            value = v ? *v : "error: " + v.error();
        });
        if (!run_until([&] { return value.has_value(); }))
            return std::nullopt;
        return value;
    }
    // Mail loaded and awake behind Chat: a page on screen in the focused window notifies nobody. Chat has
    // loaded too, so that its load is not still going on when the test brings Mail forward again.
    bool mail_behind_chat()
    {
        open("a");
        if (!page_loaded())
            return false;
        open("b");
        return record_becomes("b", [](const ServiceRuntime& r) { return r.status == ViewState::ready; });
    }
    bool page_loaded()
    {
        return run_until([&] {
            return evaluate("location.pathname === '/mail' && document.readyState === 'complete'") == "true";
        });
    }
    // The server says the person clicked the toast (`action` "default") or one of its buttons.
    void invoke(guint32 id, const std::string& action)
    {
        m_server_bus->emit("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
                           g_variant_new("(us)", id, action.c_str()));
    }

    static std::string log_text()
    {
        std::ifstream in(desktop_test::log_folder() / "ombrix.log");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::unique_ptr<FakeBusService> m_server_bus;
    std::mutex m_mutex;
    guint32 m_next_id = 0;
    std::vector<Shown> m_shown;
};

TEST_F(Notifications, APagesNotificationReachesTheServerAndItsClickReachesThePage)
{
    ASSERT_TRUE(mail_behind_chat());
    ASSERT_EQ(evaluate("notify('Lunch?', 'At noon')"), "\"asked\"");
    ASSERT_TRUE(run_until([&] { return !shown().empty(); })) << "no Notify reached the server; the log:\n" << log_text();
    Shown toast = shown().front();
    // The service's name heads the toast (the fixture names each service by its id).
    EXPECT_EQ(toast.summary, "a · Lunch?");
    EXPECT_EQ(toast.body, "At noon");

    // The core takes the click by raising the window and telling the chrome to bring the service forward,
    // which the test does here, once the click is in: bringing it forward withdraws the service's toasts,
    // and a click that had not reached the core by then would be lost with its toast. Opening the services
    // showed the window, so it is put away first: only the click's own raise shows it again.
    ASSERT_TRUE(m_window->hide().has_value());
    ASSERT_FALSE(m_window->is_visible().value_or(true));
    invoke(toast.id, "default");
    ASSERT_TRUE(run_until([&] { return m_window->is_visible().value_or(false); })) << "the click did not raise the window";
    open("a");
    ASSERT_TRUE(run_until([&] { return evaluate("String(window.clicked)") == "\"1\""; }))
        << "the page's click handler did not run: " << evaluate("String(window.clicked)").value_or("?")
        << "; the log:\n" << log_text();
}

TEST_F(Notifications, TheCopyButtonOfACodePutsTheCodeOnTheClipboard)
{
    ASSERT_TRUE(mail_behind_chat());
    ASSERT_EQ(evaluate("notify('Sign-in code', 'Your code is 482913')"), "\"asked\"");
    ASSERT_TRUE(run_until([&] { return !shown().empty(); })) << "no Notify reached the server; the log:\n" << log_text();
    Shown toast = shown().front();
    // The actions come in pairs of (id, label); the copy button is the one that is not the toast's own click.
    std::optional<std::string> copy;
    for (std::size_t i = 0; i + 1 < toast.actions.size(); i += 2)
        if (toast.actions[i] != "default")
            copy = toast.actions[i];
    ASSERT_TRUE(copy.has_value()) << "the toast of a code has no copy button";

    invoke(toast.id, *copy);
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    auto clipboard_text = [&] {
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        std::string held = text ? text : "";
        g_free(text);
        return held;
    };
    ASSERT_TRUE(run_until([&] { return clipboard_text() == "482913"; })) << clipboard_text();
}

} // namespace
} // namespace ombrix
