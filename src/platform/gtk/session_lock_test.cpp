/*
 * Runs a session lock watch against a fake login service on the test's own bus, so that one
 * process both sends and receives the signals. The fake answers the session lookup with a fixed
 * path, then emits signals on that path and on a foreign one, and a counter in the handler shows
 * which got through.
 */
#include "platform/gtk/session_lock.h"

#include "desktop_test_support.h"
#include "fake_bus_service.h"

#include <gtest/gtest.h>

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

constexpr const char* LOGIND_XML = R"(<node><interface name="org.freedesktop.login1.Manager">
  <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
</interface></node>)";
constexpr const char* SESSION_PATH = "/org/freedesktop/login1/session/_31";

TEST(SessionLock, LogindsLockSignalForOurSessionCallsTheHandlerUntilUnwatched)
{
    const char* session_bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session_bus)
        GTEST_SKIP() << "needs a session bus (the test runs under dbus-run-session)";
    // The test's own bus stands in for the system bus, which this process has not opened yet.
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", session_bus, TRUE);

    SessionLockWatch watch;
    // Nothing owns the service's name yet, so the lookup must end in an error with its reason.
    auto before = watch.watch([] {});
    ASSERT_FALSE(before.has_value());
    EXPECT_TRUE(before.error().starts_with("no logind session: ")) << before.error();

    testing::FakeBusService logind("org.freedesktop.login1", "/org/freedesktop/login1", LOGIND_XML,
                                   [](const std::string&, GVariant*) { return g_variant_new("(o)", SESSION_PATH); });
    ASSERT_TRUE(logind.owns_name());
    int locks = 0;
    ASSERT_TRUE(watch.watch([&] { ++locks; }));
    auto calls = logind.calls();
    ASSERT_EQ(calls.size(), 1u);
    guint32 pid = 0;
    g_variant_get(calls[0].parameters, "(u)", &pid);
    EXPECT_EQ(pid, guint32(::getpid()));

    // Another session's lock is not ours.
    logind.emit("/org/freedesktop/login1/session/_99", "org.freedesktop.login1.Session", "Lock", nullptr);
    logind.emit(SESSION_PATH, "org.freedesktop.login1.Session", "Lock", nullptr);
    // The foreign Lock was sent first, so a count of it would show in the exact check for 2 below;
    // the wait itself tolerates an overshoot.
    ASSERT_TRUE(run_until([&] { return locks >= 1; }));
    logind.emit(SESSION_PATH, "org.freedesktop.login1.Session", "Unlock", nullptr);
    logind.emit(SESSION_PATH, "org.freedesktop.login1.Session", "Lock", nullptr);
    ASSERT_TRUE(run_until([&] { return locks >= 2; }));
    EXPECT_EQ(locks, 2);

    watch.unwatch();
    logind.emit(SESSION_PATH, "org.freedesktop.login1.Session", "Lock", nullptr);
    // A round trip through the bus, after which the signal has been delivered if it was going to be.
    logind.emit(SESSION_PATH, "org.freedesktop.login1.Session", "Unlock", nullptr);
    // The new handler adds 100 rather than 1, so a late signal reaching it would stand out from
    // one reaching the old handler.
    ASSERT_TRUE(watch.watch([&] { locks += 100; }));
    watch.unwatch();
    // Runs what is still queued, so that a late delivery changes the count before it is compared.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(locks, 2);
}

} // namespace
} // namespace ombrix::platform::gtk
