#pragma once

#include <gio/gio.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ombrix::platform::gtk {

// The session bus, or null where this process has none (then *error, when given, says why); the caller owns
// the reference it is given. Without an address in the environment GLib looks for a bus by starting
// dbus-launch, a fork of this whole process, every time it is asked, and the idle poll and the taskbar's
// progress ask often. A search that found nothing is not made again: the environment that names an address
// does not change while the program runs.
GDBusConnection* session_bus(GError** error = nullptr);

// The rule above with the lookup and the environment given, so that it can be tried without a bus.
class SessionBusLookup {
public:
    using Connect = std::function<GDBusConnection*(GError**)>;
    using AddressSet = std::function<bool()>;

    SessionBusLookup(Connect connect, AddressSet address_set);

    GDBusConnection* get(GError** error);

private:
    Connect m_connect;
    AddressSet m_address_set;
    std::mutex m_mutex;
    std::optional<std::string> m_none_found; // why the search without an address found nothing
};

} // namespace ombrix::platform::gtk
