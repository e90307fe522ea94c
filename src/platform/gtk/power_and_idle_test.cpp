/*
 * Checks the power reading against throwaway power-supply folders built from a table, and the idle
 * readings against a live session bus and a live X server. The folder cases need only /tmp, while
 * the two idle tests skip themselves when no bus address or no display is set. The bus test first
 * asks with no monitor there, then puts a fake one on the bus and compares its fixed answer. The X
 * test makes its own input with the XTest extension and polls until the reading has moved.
 */
#include "platform/gtk/power_and_idle.h"

#include "fake_bus_service.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

using Entry = std::map<std::string, std::string>; // file name → its text

// Writes each entry as a subfolder with one file per attribute, reads the whole, and deletes it
// before the caller compares anything, so a failed expectation leaves nothing in /tmp. Each text
// ends in a newline, as the kernel's attribute files do, so the reader has to cope with it.
std::optional<PowerReading> read_entries(const std::vector<std::pair<std::string, Entry>>& entries)
{
    char pattern[] = "/tmp/ombrix-power-XXXXXX";
    // mkdtemp writes the final name into `pattern` itself, which is why that is a writable array
    // and not a pointer to a literal.
    std::filesystem::path folder = mkdtemp(pattern);
    for (const auto& [name, files] : entries) {
        std::filesystem::create_directories(folder / name);
        // The stream is a temporary that closes at the end of its statement, so the text is on
        // file before power_from_folder looks.
        for (const auto& [file, text] : files)
            std::ofstream(folder / name / file) << text << "\n";
    }
    auto reading = power_from_folder(folder);
    std::filesystem::remove_all(folder);
    return reading;
}

TEST(PowerFolder, TheComputersBatteryCountsOnlyWhileNoAdapterIsOnline)
{
    const Entry ac_on{{"type", "Mains"}, {"online", "1"}};
    const Entry ac_off{{"type", "Mains"}, {"online", "0"}};
    const Entry bat{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "15"}, {"present", "1"}};
    const Entry bat_charging{{"type", "Battery"}, {"status", "Charging"}, {"capacity", "40"}};
    // The scope marks a battery of some device: its 5 percent must not pass for the computer's
    // charge, even while the adapter is offline.
    const Entry mouse{{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}};
    const Entry absent{{"type", "Battery"}, {"present", "0"}, {"status", "Discharging"}};
    const Entry odd_capacity{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "250"}};
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Entry>> entries;
        std::optional<PowerReading> expected;
    };
    // A percentage is expected only together with "on battery": plugged in, BAT0 still says 15 but
    // the reading carries none. An empty folder gives no reading at all, which is not the same as
    // a reading of "not on battery". A capacity of 250 loses the percentage but keeps the battery
    // state.
    const Case cases[] = {
        {"nothing listed", {}, std::nullopt},
        {"a desktop on the mains", {{"AC", ac_on}}, PowerReading{false, std::nullopt}},
        {"a laptop unplugged", {{"AC", ac_off}, {"BAT0", bat}}, PowerReading{true, 15}},
        {"a laptop plugged in", {{"AC", ac_on}, {"BAT0", bat}}, PowerReading{false, std::nullopt}},
        {"no adapter entry, discharging", {{"BAT0", bat}}, PowerReading{true, 15}},
        {"no adapter entry, charging", {{"BAT0", bat_charging}}, PowerReading{false, std::nullopt}},
        {"only a mouse's battery", {{"AC", ac_off}, {"hid-mouse", mouse}}, PowerReading{false, std::nullopt}},
        {"a battery bay left empty", {{"AC", ac_off}, {"BAT1", absent}}, PowerReading{false, std::nullopt}},
        {"a capacity out of range", {{"AC", ac_off}, {"BAT0", odd_capacity}}, PowerReading{true, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_entries(c.entries), c.expected);
    }
}

constexpr const char* IDLE_MONITOR_XML = R"(<node><interface name="org.gnome.Mutter.IdleMonitor">
  <method name="GetIdletime"><arg type="t" direction="out"/></method>
</interface></node>)";

TEST(InputIdle, GnomesIdleMonitorOnTheSessionBusIsAskedForItsIdleTime)
{
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus (the test runs under dbus-run-session)";
    EXPECT_EQ(mutter_input_idle(), std::nullopt) << "no monitor on the bus yet";
    testing::FakeBusService monitor("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                    IDLE_MONITOR_XML,
                                    [](const std::string&, GVariant*) { return g_variant_new("(t)", guint64{754'321}); });
    ASSERT_TRUE(monitor.owns_name());
    // The monitor's number counts milliseconds: 754321 is about twelve and a half minutes.
    EXPECT_EQ(mutter_input_idle(), std::chrono::milliseconds(754'321));
    auto calls = monitor.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method, "GetIdletime");
}

// Waits (a generous deadline only as a failsafe) until the X server's idle time satisfies `done`.
template <class F>
std::optional<Clock::Duration> idle_when(F done)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        auto idle = x11_input_idle();
        // A timeout returns the last reading although it fails `done`, so callers compare the
        // value once more.
        if (!idle || done(*idle) || std::chrono::steady_clock::now() > give_up)
            return idle;
        // A poll of the condition, not a guess at its time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST(InputIdle, TheXServersIdleTimeGrowsUntilThePointerMoves)
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        GTEST_SKIP() << "needs an X display (the test runs under Xvfb)";
    Display* display = XOpenDisplay(name);
    ASSERT_NE(display, nullptr);
    XTestFakeMotionEvent(display, -1, 10, 10, CurrentTime);
    // XSync returns once the server has handled the motion. Without it the request could still sit
    // in this connection's buffer while x11_input_idle asks over another one.
    XSync(display, False);
    auto first = x11_input_idle();
    ASSERT_TRUE(first) << "the screen-saver extension answers";
    // With a first reading of 5 ms this waits for 305 ms or more.
    auto grown = idle_when([&](Clock::Duration d) { return d >= *first + std::chrono::milliseconds(300); });
    ASSERT_TRUE(grown);
    EXPECT_GE(*grown, *first + std::chrono::milliseconds(300));
    // A different point from the first, so that the pointer really moves.
    XTestFakeMotionEvent(display, -1, 60, 40, CurrentTime);
    XSync(display, False);
    auto reset = idle_when([&](Clock::Duration d) { return d < *grown; });
    ASSERT_TRUE(reset);
    EXPECT_LT(*reset, *grown);
    XCloseDisplay(display);
}

} // namespace
} // namespace ombrix::platform::gtk
