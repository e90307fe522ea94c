#include "platform/gtk/power_and_idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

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
            adapter_online = adapter_online || read_number(it->path() / "online").value_or(0) == 1;
        } else if (*type == "Battery") {
            if (read_number(it->path() / "present").value_or(1) == 0)
                continue;
            // A peripheral's battery (a mouse, a headset) says nothing of the computer's power.
            if (read_word(it->path() / "scope").value_or("System") == "Device")
                continue;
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
    reading.on_battery = battery_seen && (adapter_seen ? !adapter_online : discharging);
    if (reading.on_battery)
        reading.percent = percent;
    return reading;
}

std::optional<Clock::Duration> x11_input_idle()
{
    static std::mutex mutex;
    static Display* display = nullptr;
    static bool tried = false;
    static bool extension = false;
    std::lock_guard lock(mutex);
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

} // namespace ombrix::platform::gtk
