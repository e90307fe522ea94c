#include "platform/gtk/session_bus.h"

#include <cstdlib>
#include <utility>

namespace ombrix::platform::gtk {

SessionBusLookup::SessionBusLookup(Connect connect, AddressSet address_set)
    : m_connect(std::move(connect)), m_address_set(std::move(address_set))
{
}

GDBusConnection* SessionBusLookup::get(GError** error)
{
    // With an address the connection is only a socket away: a bus that was down may be back, so it is asked.
    if (m_address_set())
        return m_connect(error);
    std::lock_guard lock(m_mutex);
    if (m_none_found) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, m_none_found->c_str());
        return nullptr;
    }
    GError* failure = nullptr;
    GDBusConnection* bus = m_connect(&failure);
    if (bus)
        return bus;
    m_none_found = failure && failure->message ? failure->message : "no session bus";
    if (error)
        *error = failure;
    else
        g_clear_error(&failure);
    return nullptr;
}

GDBusConnection* session_bus(GError** error)
{
    static SessionBusLookup lookup([](GError** failure) { return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, failure); },
                                   [] {
                                       const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
                                       return address && *address;
                                   });
    return lookup.get(error);
}

} // namespace ombrix::platform::gtk
