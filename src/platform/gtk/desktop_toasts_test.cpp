/*
 * Runs DesktopToasts against a fake notification server on a real session bus and checks what
 * arrives there: the Notify calls, the closed numbers and, in the other direction, the clicks
 * handed to the handler. Each test makes the toasts object on its own thread, so signals and click
 * reports are delivered only while that thread runs its main context, which iterate_until does.
 * The first test answers the calls by hand, while the others use PlayedServer, which numbers
 * toasts from 1 and can send clicks.
 */
#include "platform/gtk/desktop_toasts.h"

#include "fake_bus_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

// Notify's arguments stand in the order shown_of unpacks them: application name, number to
// replace, icon, summary, body, actions, hints, timeout.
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

// What one Notify call carried.
struct Shown {
    std::string app_name;
    // 0 asks for a new toast; another value is the number of the toast whose place this one takes.
    guint32 replaces = 0;
    std::string summary;
    std::string body;
    // Strings are printed with their quotes, so a text hint compares as "'app.ombrix.desktop'" and
    // a boolean as "true".
    std::map<std::string, std::string> hints; // printed values
    std::vector<std::string> actions;          // id, label, id, label…
};

// Unpacks the arguments of one Notify call into values that no longer depend on the variant.
Shown shown_of(GVariant* parameters)
{
    Shown s;
    // The "&s" texts point into `parameters`, so they are copied into the result.
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    gint32 timeout = 0;
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &s.replaces, &icon, &summary, &body, &actions, &hints,
                  &timeout);
    s.app_name = app;
    s.summary = summary;
    s.body = body;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The loop function frees the previous value on each round, so the body must neither release
    // `value` nor leave the loop early.
    while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) {
        char* printed = g_variant_print(value, FALSE);
        s.hints[key] = printed;
        g_free(printed);
    }
    const char* action = nullptr;
    while (g_variant_iter_loop(actions, "&s", &action))
        s.actions.push_back(action);
    // The iterators, unlike the borrowed texts, were made for the caller and have to be freed.
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    return s;
}

class DesktopToastsTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine without a session bus
    // reports skipped tests, not failed ones.
    void SetUp() override
    {
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus (the test runs under dbus-run-session)";
    }
};

// Shows four toasts that the server numbers 1, 1, 2 and 3, takes them back in three different
// ways, and then shows one with no server left.
TEST_F(DesktopToastsTest, ToastsReachTheServerAndATagReplacesOrRemovesItsToast)
{
    DesktopToasts toasts("app.ombrix.desktop", "Ombrix");
    // Lives outside the block, so it can still be checked after the server has gone.
    std::vector<guint32> closed;
    {
        std::atomic<guint32> next_id = 0;
        testing::FakeBusService server(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS_XML,
            [&](const std::string& method, GVariant* parameters) -> GVariant* {
                if (method == "Notify") {
                    guint32 replaces = shown_of(parameters).replaces;
                    // A replacing toast keeps its number; the counter moves only for new ones.
                    return g_variant_new("(u)", replaces ? replaces : ++next_id);
                }
                if (method == "GetCapabilities") {
                    // No "actions" here, so the toasts of this test are sent without any.
                    const char* caps[] = {"body", nullptr};
                    return g_variant_new("(^as)", caps);
                }
                if (method == "GetServerInformation")
                    return g_variant_new("(ssss)", "fake", "ombrix", "1", "1.2");
                // CloseNotification has no result to return and ends up here.
                return nullptr;
            });
        ASSERT_TRUE(server.owns_name());
        EXPECT_EQ(toasts.app_id(), "app.ombrix.desktop");

        // This toast and the next share tag and group, so the second one should reuse number 1.
        ASSERT_TRUE(toasts.show({.title = "Ombrix is still running", .body = "It stays.", .silent = true,
                                 .tag = "close-notice", .group = "-1"}));
        ASSERT_TRUE(toasts.show({.title = "Again", .body = "b", .tag = "close-notice", .group = "-1"}));
        ASSERT_TRUE(toasts.show({.title = "Mail", .body = "3 new", .image_path = "/tmp/icon.png", .tag = "m",
                                 .group = "svc"}));
        ASSERT_TRUE(toasts.show({.title = "Chat", .body = "1 new", .tag = "c", .group = "svc"}));

        std::vector<Shown> notified;
        for (auto& call : server.calls())
            if (call.method == "Notify")
                notified.push_back(shown_of(call.parameters));
        ASSERT_EQ(notified.size(), 4u);
        EXPECT_EQ(notified[0].app_name, "Ombrix");
        EXPECT_EQ(notified[0].summary, "Ombrix is still running");
        EXPECT_EQ(notified[0].replaces, 0u);
        EXPECT_EQ(notified[0].hints["desktop-entry"], "'app.ombrix.desktop'");
        EXPECT_EQ(notified[0].hints["suppress-sound"], "true");
        // The same tag and group is the same toast, shown again in place.
        EXPECT_EQ(notified[1].replaces, 1u);
        EXPECT_EQ(notified[1].summary, "Again");
        EXPECT_EQ(notified[1].hints["suppress-sound"], "false");
        EXPECT_EQ(notified[2].replaces, 0u);
        EXPECT_EQ(notified[2].hints["image-path"], "'/tmp/icon.png'");

        // Closes number 2. The repeat below finds nothing remembered and sends no call.
        ASSERT_TRUE(toasts.remove("m", "svc"));
        ASSERT_TRUE(toasts.remove("m", "svc")); // gone already: nothing to do
        // Closes number 1, the only toast in this group because its second show replaced the
        // first.
        ASSERT_TRUE(toasts.remove_group("-1"));
        // Only the chat toast, number 3, is left by now.
        ASSERT_TRUE(toasts.remove_all());
        for (auto& call : server.calls())
            if (call.method == "CloseNotification") {
                guint32 id = 0;
                g_variant_get(call.parameters, "(u)", &id);
                closed.push_back(id);
            }
    }
    // The order of the removals: "m", then the group "-1", then the rest. A fourth entry would
    // mean the repeated remove had reached the server.
    EXPECT_EQ(closed, (std::vector<guint32>{2, 1, 3}));

    // With the server gone the failure is told, not thrown.
    auto without = toasts.show({.title = "Nobody", .body = "listens"});
    ASSERT_FALSE(without.has_value());
    EXPECT_FALSE(without.error().empty());
}

// A notification server that numbers what it shows and lists the capabilities it is given. Given
// `before_answer`, it runs that with the new toast's number before it answers the Notify.
class PlayedServer {
public:
    // The capability texts are kept as pointers, so they must outlive the server; the tests pass
    // literals.
    explicit PlayedServer(std::vector<const char*> caps, std::function<void(guint32)> before_answer = {})
        : m_caps(std::move(caps)), m_before_answer(std::move(before_answer)),
          m_server("org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS_XML,
                   [this](const std::string& method, GVariant* parameters) -> GVariant* {
                       if (method == "Notify") {
                           guint32 replaces = shown_of(parameters).replaces;
                           // Numbers run 1, 2, 3 in the order of new toasts, which is what lets
                           // the tests name them in invoke.
                           guint32 id = replaces ? replaces : ++m_next_id;
                           if (m_before_answer)
                               m_before_answer(id);
                           return g_variant_new("(u)", id);
                       }
                       if (method == "GetCapabilities") {
                           // Works on a copy: the array needs a closing null, and adding it to
                           // m_caps would leave one more with every question.
                           std::vector<const char*> caps = m_caps;
                           caps.push_back(nullptr);
                           return g_variant_new("(^as)", caps.data());
                       }
                       if (method == "GetServerInformation")
                           return g_variant_new("(ssss)", "fake", "ombrix", "1", "1.2");
                       return nullptr;
                   })
    {
    }
    bool owns_name() const { return m_server.owns_name(); }
    // One entry per Notify so far, replacing shows included, in the order the calls were recorded.
    std::vector<Shown> notified()
    {
        std::vector<Shown> list;
        for (auto& call : m_server.calls())
            if (call.method == "Notify")
                list.push_back(shown_of(call.parameters));
        return list;
    }
    // The numbers the server was asked to close; a close the code under test skips leaves no trace
    // here.
    std::vector<guint32> closed()
    {
        std::vector<guint32> ids;
        for (auto& call : m_server.calls())
            if (call.method == "CloseNotification") {
                guint32 id = 0;
                g_variant_get(call.parameters, "(u)", &id);
                ids.push_back(id);
            }
        return ids;
    }
    // Plays the user's click. It sends the signal for the number it is given without checking that
    // such a toast was shown.
    void invoke(guint32 id, const char* action)
    {
        m_server.emit("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
                      g_variant_new("(us)", id, action));
    }

private:
    std::vector<const char*> m_caps;
    std::function<void(guint32)> m_before_answer;
    std::atomic<guint32> m_next_id = 0;
    // Declared last: the callback it is given uses the members above, so they are built before it
    // and destroyed after it.
    testing::FakeBusService m_server;
};

// Runs this thread's main context until `done` holds; the limit only ends a hang.
bool iterate_until(const std::function<bool()>& done)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Does not block for events, so a condition set by another thread is noticed even when nothing
    // arrives on this context.
    while (!done() && std::chrono::steady_clock::now() < limit)
        g_main_context_iteration(nullptr, FALSE);
    // Asked once more after the loop, so running into the limit gives false unless the condition
    // has come true by then.
    return done();
}

// Covers the usual order, where the click comes after the show has returned, and the replacing of
// a toast that has buttons.
TEST_F(DesktopToastsTest, WithActionsOfferedTheButtonsAreShownAndTheirClicksReported)
{
    DesktopToasts toasts("app.ombrix.desktop", "Ombrix");
    std::vector<std::pair<std::string, std::string>> clicks;
    toasts.set_click_handler(
        [&](const std::string& tag, const std::string& argument) { clicks.emplace_back(tag, argument); });
    PlayedServer server({"body", "actions"});
    ASSERT_TRUE(server.owns_name());
    EXPECT_TRUE(toasts.supports_actions());

    Toast code{.title = "Sign-in", .body = "Your code is 123456", .tag = "4", .group = "mail",
               .actions = {{"copy-code", "Copy code"}}, .header = ToastHeader{"mail", "Mail"}};
    ASSERT_TRUE(toasts.show(code));
    ASSERT_TRUE(toasts.show({.title = "Chat", .body = "hi", .tag = "5", .group = "chat"}));
    auto notified = server.notified();
    ASSERT_EQ(notified.size(), 2u);
    EXPECT_EQ(notified[0].summary, "Mail \u00b7 Sign-in");
    // The toast's own action comes first, labelled with the full title, then the toast's buttons
    // as pairs of argument and label.
    EXPECT_EQ(notified[0].actions,
              (std::vector<std::string>{"default", "Mail \u00b7 Sign-in", "copy-code", "Copy code"}));
    EXPECT_EQ(notified[1].actions, (std::vector<std::string>{"default", "Chat"}));

    // The two shows above were numbered 1 and 2.
    server.invoke(1, "copy-code");
    server.invoke(2, "default");
    // A click takes two turns of the loop: one delivers the signal, the next runs the handler that
    // it queued.
    ASSERT_TRUE(iterate_until([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks[0], std::make_pair(std::string("4"), std::string("copy-code")));
    // The "default" action arrives as an empty argument.
    EXPECT_EQ(clicks[1], std::make_pair(std::string("5"), std::string()));

    // Shown again under its tag, the toast keeps the server's id and its buttons.
    code.body = "Your code is 654321";
    // Same tag and group as the first show, so number 1 is used again.
    ASSERT_TRUE(toasts.show(code));
    notified = server.notified();
    EXPECT_EQ(notified.back().replaces, 1u);
    // Two pairs, as in the first show. Actions left over from that show would make the list
    // longer.
    EXPECT_EQ(notified.back().actions.size(), 4u);

    // The chat toast belongs to another group and stays open, so only number 1 is closed.
    ASSERT_TRUE(toasts.remove_group("mail"));
    EXPECT_EQ(server.closed(), (std::vector<guint32>{1}));
}

// Forces the rare order in which the click is dispatched before show knows the toast's number, so
// the click has to be parked and collected later.
TEST_F(DesktopToastsTest, AClickTheServerSendsBeforeItsAnswerToTheShowIsReported)
{
    DesktopToasts toasts("app.ombrix.desktop", "Ombrix");
    std::vector<std::pair<std::string, std::string>> clicks;
    toasts.set_click_handler(
        [&](const std::string& tag, const std::string& argument) { clicks.emplace_back(tag, argument); });
    // The server sends the click and holds its answer until the main loop has dispatched that click, as
    // happens when the thread that shows the toast is slower to take the answer than the main loop is to
    // take the signal.
    struct Dispatched {
        std::mutex mutex;
        std::condition_variable changed;
        bool seen = false;
    } dispatched;
    // The callback needs the server that is still being built, so it goes through a pointer set
    // right after. Nothing is shown before that, so it is not read while null.
    PlayedServer* played = nullptr;
    PlayedServer server({"body", "actions"}, [&](guint32 id) {
        played->invoke(id, "default");
        std::unique_lock lock(dispatched.mutex);
        // The condition is tested before waiting, so a click dispatched before this point is not
        // missed. The time limit turns a lost signal into a failed test instead of a hang.
        dispatched.changed.wait_for(lock, std::chrono::seconds(30), [&] { return dispatched.seen; });
    });
    played = &server;
    ASSERT_TRUE(server.owns_name());
    // Also starts the library on this thread, ahead of the watch subscribed below.
    EXPECT_TRUE(toasts.supports_actions());
    // The session bus connection is shared within the process, so the watch sits on the same
    // connection as the subscription under test.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // Subscribed after every listener of the code under test, so dispatched after them.
    guint watch = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.Notifications", "org.freedesktop.Notifications", "ActionInvoked",
        "/org/freedesktop/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*, gpointer data) {
            auto* d = static_cast<Dispatched*>(data);
            std::lock_guard lock(d->mutex);
            d->seen = true;
            d->changed.notify_all();
        },
        &dispatched, nullptr);

    std::atomic<bool> shown{false};
    // The show must run on a thread of its own: it blocks until the server answers, and the server
    // answers only once this thread's main context has dispatched the click.
    std::thread showing([&] {
        EXPECT_TRUE(toasts.show({.title = "Lunch?", .body = "At noon", .tag = "7", .group = "mail"}));
        shown = true;
    });
    // Waits for both, as the queued report may run before or after the show has returned.
    EXPECT_TRUE(iterate_until([&] { return shown.load() && !clicks.empty(); }));
    // Joined before the locals that the show still uses go out of scope.
    showing.join();
    g_dbus_connection_signal_unsubscribe(bus, watch);
    g_object_unref(bus);
    // Exactly one click: parked once, then reported once with the tag the show supplied.
    EXPECT_EQ(clicks, (std::vector<std::pair<std::string, std::string>>{{"7", ""}}));
}

// The toast asks for a button the server cannot show.
TEST_F(DesktopToastsTest, WithoutActionsOfferedTheToastIsTextAlone)
{
    DesktopToasts toasts("app.ombrix.desktop", "Ombrix");
    PlayedServer server({"body"});
    ASSERT_TRUE(server.owns_name());
    EXPECT_FALSE(toasts.supports_actions());
    ASSERT_TRUE(toasts.show({.title = "Sign-in", .body = "code 123456", .tag = "1", .group = "mail",
                             .actions = {{"copy-code", "Copy code"}}}));
    auto notified = server.notified();
    ASSERT_EQ(notified.size(), 1u);
    // Even the "default" action is left out, not just the button.
    EXPECT_TRUE(notified[0].actions.empty());
}

} // namespace
} // namespace ombrix::platform::gtk
