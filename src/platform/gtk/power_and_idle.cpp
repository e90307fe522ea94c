#include "platform/gtk/power_and_idle.h"

#include "platform/gtk/session_bus.h"

#include <gio/gio.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

namespace ombrix::platform::gtk {

namespace {

std::optional<std::string> read_word(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string word;
    if (!(in >> word))
        return std::nullopt;
    return word;
}

// Takes the number at the start of the first word, so "57" and "57%" both give 57. A word that
// does not start with a number, or one too large for int, gives nullopt.
std::optional<int> read_number(const std::filesystem::path& file)
{
    auto word = read_word(file);
    int value = 0;
    if (!word || std::from_chars(word->data(), word->data() + word->size(), value).ec != std::errc{})
        return std::nullopt;
    return value;
}

} // namespace

std::optional<PowerReading> power_from_folder(const std::filesystem::path& folder)
{
    bool adapter_seen = false;
    bool adapter_online = false;
    bool battery_seen = false;
    bool discharging = false;
    std::optional<std::uint8_t> percent;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        auto type = read_word(it->path() / "type");
        if (!type)
            continue;
        if (*type == "Mains" || *type == "USB") {
            adapter_seen = true;
            // One supply online is enough: with Mains at 0 and USB at 1 the computer is not on
            // battery.
            adapter_online = adapter_online || read_number(it->path() / "online").value_or(0) == 1;
        } else if (*type == "Battery") {
            // A missing present file counts as present; an explicit 0 skips the entry before it
            // can set battery_seen.
            if (read_number(it->path() / "present").value_or(1) == 0)
                continue;
            // A peripheral's battery (a mouse, a headset) says nothing of the computer's power.
            if (read_word(it->path() / "scope").value_or("System") == "Device")
                continue;
            // Only the first battery met supplies the status and the percentage.
            if (battery_seen)
                continue;
            battery_seen = true;
            discharging = read_word(it->path() / "status").value_or("") == "Discharging";
            if (auto capacity = read_number(it->path() / "capacity"); capacity && *capacity >= 0 && *capacity <= 100)
                percent = static_cast<std::uint8_t>(*capacity);
        }
    }
    if (!adapter_seen && !battery_seen)
        return std::nullopt;
    PowerReading reading;
    // An adapter's state outranks the battery's status. Mains at 0 with a battery at 57 gives
    // on_battery and 57 percent; with no adapter listed only "Discharging" counts; with no battery
    // the result is false.
    reading.on_battery = battery_seen && (adapter_seen ? !adapter_online : discharging);
    if (reading.on_battery)
        reading.percent = percent;
    return reading;
}

namespace {

// Applies to each call and not to a whole reading: power_from_upower() makes up to three. The
// Mutter query uses it too.
constexpr int UPOWER_TIMEOUT_MS = 500;
constexpr guint32 UPOWER_TYPE_BATTERY = 2;

// One property of UPower's object `path`, or null.
GVariant* upower_property(GDBusConnection* bus, const char* path, const char* interface, const char* name)
{
    // NO_AUTO_START keeps a mere question from launching the service; when it is not running the
    // call fails and the answer is null.
    GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.UPower", path,
                                                   "org.freedesktop.DBus.Properties", "Get",
                                                   g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"),
                                                   G_DBUS_CALL_FLAGS_NO_AUTO_START, UPOWER_TIMEOUT_MS, nullptr, nullptr);
    if (!answer)
        return nullptr;
    GVariant* value = nullptr;
    // Unpacking "v" gives a reference of its own, so value stays valid after answer is released,
    // and the caller must unref it.
    g_variant_get(answer, "(v)", &value);
    g_variant_unref(answer);
    return value;
}

} // namespace

std::optional<PowerReading> power_from_upower()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (!bus)
        return std::nullopt;
    std::optional<PowerReading> reading;
    if (GVariant* on_battery = upower_property(bus, "/org/freedesktop/UPower", "org.freedesktop.UPower", "OnBattery")) {
        if (g_variant_is_of_type(on_battery, G_VARIANT_TYPE_BOOLEAN)) {
            reading = PowerReading{};
            reading->on_battery = g_variant_get_boolean(on_battery);
        }
        g_variant_unref(on_battery);
    }
    if (reading && reading->on_battery) {
        constexpr const char* DEVICE = "/org/freedesktop/UPower/devices/DisplayDevice";
        constexpr const char* DEVICE_INTERFACE = "org.freedesktop.UPower.Device";
        GVariant* type = upower_property(bus, DEVICE, DEVICE_INTERFACE, "Type");
        GVariant* percentage = upower_property(bus, DEVICE, DEVICE_INTERFACE, "Percentage");
        if (type && percentage && g_variant_is_of_type(type, G_VARIANT_TYPE_UINT32) &&
            g_variant_get_uint32(type) == UPOWER_TYPE_BATTERY && g_variant_is_of_type(percentage, G_VARIANT_TYPE_DOUBLE)) {
            double p = g_variant_get_double(percentage);
            // The range check comes before the cast, since converting a double that does not fit
            // is undefined, and it turns away NaN too. The cast drops the fraction: 57.9 becomes
            // 57.
            if (p >= 0 && p <= 100)
                reading->percent = static_cast<std::uint8_t>(p);
        }
        if (type)
            g_variant_unref(type);
        if (percentage)
            g_variant_unref(percentage);
    }
    g_object_unref(bus);
    return reading;
}

std::optional<PowerReading> read_power()
{
    // A reading that says "not on battery" is an answer too and ends the search here.
    if (auto reading = power_from_upower())
        return reading;
    return power_from_folder("/sys/class/power_supply");
}

std::optional<Clock::Duration> x11_input_idle()
{
    static std::mutex mutex;
    static Display* display = nullptr;
    static bool tried = false;
    static bool extension = false;
    std::lock_guard lock(mutex);
    // The connection is opened once, under the lock, and kept for later calls. A failure is
    // remembered as well, so later calls return nullopt without trying again.
    if (!tried) {
        tried = true;
        const char* name = std::getenv("DISPLAY");
        if (name && *name)
            display = XOpenDisplay(name);
        int event_base = 0;
        int error_base = 0;
        extension = display && XScreenSaverQueryExtension(display, &event_base, &error_base);
    }
    if (!extension)
        return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    std::optional<Clock::Duration> idle;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = std::chrono::milliseconds(info->idle);
    XFree(info);
    return idle;
}

std::optional<Clock::Duration> mutter_input_idle()
{
    GDBusConnection* bus = session_bus(nullptr);
    if (!bus)
        return std::nullopt;
    GVariant* answer = g_dbus_connection_call_sync(bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                                                   "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr,
                                                   G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                   UPOWER_TIMEOUT_MS, nullptr, nullptr);
    g_object_unref(bus);
    if (!answer)
        return std::nullopt;
    guint64 ms = 0;
    g_variant_get(answer, "(t)", &ms);
    g_variant_unref(answer);
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min<guint64>(ms, G_MAXINT64 / 1'000'000)));
}

std::optional<Clock::Duration> read_input_idle()
{
    if (auto idle = x11_input_idle())
        return idle;
    return mutter_input_idle();
}

} // namespace ombrix::platform::gtk
