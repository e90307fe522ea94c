/*
 * Calls a handler when logind sends the Lock signal for the session this process belongs to.
 * watch() asks logind for the session by process id and subscribes to that one object; on_signal
 * passes each signal on until unwatch() or the destructor ends the subscription. The subscription
 * holds a bare pointer to the watch, so it must end before the object does.
 */
#include "platform/gtk/session_lock.h"

#include <unistd.h>

#include <utility>

namespace ombrix::platform::gtk {

namespace {
constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";
constexpr const char* LOGIND_SESSION = "org.freedesktop.login1.Session";
// A logind that does not answer within this is as good as absent; start-up does not wait longer.
constexpr int CALL_TIMEOUT_MS = 1000;

// Frees the error, so the caller must not use its pointer afterwards; null gives "unknown error".
std::string message_of(GError* error)
{
    std::string text = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}
} // namespace

SessionLockWatch::~SessionLockWatch()
{
    unwatch();
}

std::expected<void, std::string> SessionLockWatch::watch(std::function<void()> on_lock)
{
    // Ends an earlier watch first, even if the new one then fails.
    unwatch();
    GError* error = nullptr;
    if (!m_bus) {
        m_bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
        if (!m_bus)
            return std::unexpected("no system bus: " + message_of(error));
    }
    GVariant* reply = g_dbus_connection_call_sync(
        m_bus.get(), LOGIND, LOGIND_PATH, LOGIND_MANAGER, "GetSessionByPID",
        g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
        CALL_TIMEOUT_MS, nullptr, &error);
    if (!reply)
        return std::unexpected("no logind session: " + message_of(error));
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    m_on_lock = std::move(on_lock);
    m_subscription = g_dbus_connection_signal_subscribe(m_bus.get(), LOGIND, LOGIND_SESSION, "Lock", path, nullptr,
                                                        G_DBUS_SIGNAL_FLAGS_NONE, &SessionLockWatch::on_signal, this,
                                                        nullptr);
    // Freed only now because `path` points into the reply.
    g_variant_unref(reply);
    return {};
}

void SessionLockWatch::unwatch()
{
    if (m_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), std::exchange(m_subscription, 0));
    m_on_lock = nullptr;
}

void SessionLockWatch::on_signal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                                 gpointer data)
{
    auto* self = static_cast<SessionLockWatch*>(data);
    // Calls a copy, so the handler may itself call unwatch() or watch().
    if (auto handler = self->m_on_lock)
        handler();
}

} // namespace ombrix::platform::gtk
