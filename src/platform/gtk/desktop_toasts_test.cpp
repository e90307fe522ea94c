#include "platform/gtk/desktop_toasts.h"

#include "fake_bus_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>

namespace ombrix::platform::gtk {
namespace {

constexpr const char* NOTIFICATIONS_XML = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
</interface></node>)";

// What one Notify call carried.
struct Shown {
    std::string app_name;
    guint32 replaces = 0;
    std::string summary;
    std::string body;
    std::map<std::string, std::string> hints; // printed values
};

Shown shown_of(GVariant* parameters)
{
    Shown s;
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
    while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) {
        char* printed = g_variant_print(value, FALSE);
        s.hints[key] = printed;
        g_free(printed);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);
    return s;
}

class DesktopToastsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a session bus (the test runs under dbus-run-session)";
    }
};

TEST_F(DesktopToastsTest, ToastsReachTheServerAndATagReplacesOrRemovesItsToast)
{
    DesktopToasts toasts("app.ombrix.desktop", "Ombrix");
    std::vector<guint32> closed;
    {
        std::atomic<guint32> next_id = 0;
        testing::FakeBusService server(
            "org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS_XML,
            [&](const std::string& method, GVariant* parameters) -> GVariant* {
                if (method == "Notify") {
                    guint32 replaces = shown_of(parameters).replaces;
                    return g_variant_new("(u)", replaces ? replaces : ++next_id);
                }
                if (method == "GetCapabilities") {
                    const char* caps[] = {"body", nullptr};
                    return g_variant_new("(^as)", caps);
                }
                if (method == "GetServerInformation")
                    return g_variant_new("(ssss)", "fake", "ombrix", "1", "1.2");
                return nullptr;
            });
        ASSERT_TRUE(server.owns_name());
        EXPECT_EQ(toasts.app_id(), "app.ombrix.desktop");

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

        ASSERT_TRUE(toasts.remove("m", "svc"));
        ASSERT_TRUE(toasts.remove("m", "svc")); // gone already: nothing to do
        ASSERT_TRUE(toasts.remove_group("-1"));
        ASSERT_TRUE(toasts.remove_all());
        for (auto& call : server.calls())
            if (call.method == "CloseNotification") {
                guint32 id = 0;
                g_variant_get(call.parameters, "(u)", &id);
                closed.push_back(id);
            }
    }
    EXPECT_EQ(closed, (std::vector<guint32>{2, 1, 3}));

    // With the server gone the failure is told, not thrown.
    auto without = toasts.show({.title = "Nobody", .body = "listens"});
    ASSERT_FALSE(without.has_value());
    EXPECT_FALSE(without.error().empty());
}

} // namespace
} // namespace ombrix::platform::gtk
