#pragma once

// The user's session is locked: logind's Lock signal on the system bus, for the session this process runs
// in. Main thread only; the handler runs there.

#include "platform/gtk/gobject_ptr.h"

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <string>

namespace ombrix::platform::gtk {

class SessionLockWatch {
public:
    SessionLockWatch() = default;
    ~SessionLockWatch();
    SessionLockWatch(const SessionLockWatch&) = delete;
    SessionLockWatch& operator=(const SessionLockWatch&) = delete;

    // Fails with the reason when there is no system bus, no logind, or no session of this process.
    std::expected<void, std::string> watch(std::function<void()> on_lock);
    void unwatch();

private:
    static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                          gpointer self);

    GObjectPtr<GDBusConnection> m_bus;
    guint m_subscription = 0;
    std::function<void()> m_on_lock;
};

} // namespace ombrix::platform::gtk
