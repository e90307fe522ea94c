#pragma once

#include "platform/gtk/gobject_ptr.h"
#include "platform/toasts.h"

#include <libnotify/notify.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace ombrix::platform::gtk {

// Toasts through the desktop's notification server (freedesktop notifications, by libnotify). The server
// keeps no history that another process could read, so the toasts this process showed are all it can take
// back. Callable from any thread: calls are made one at a time.
class DesktopToasts final : public Toasts {
public:
    DesktopToasts(std::string app_id, std::string app_name);
    ~DesktopToasts() override;

    std::string app_id() override;
    std::expected<void, std::string> show(const Toast& toast) override;
    // The server lists "actions" among its capabilities.
    bool supports_actions() override;
    // Clicks reach it from the main loop, where the server's signals arrive; a click the server sends before
    // its answer to the show has come back waits for that answer.
    void set_click_handler(ToastClickHandler handler) override;
    std::expected<void, std::string> remove(std::string_view tag, std::string_view group) override;
    std::expected<void, std::string> remove_group(std::string_view group) override;
    std::expected<void, std::string> remove_all() override;
    // GNOME's banners switched off, or the notification server's Inhibited property.
    bool desktop_busy() override;

private:
    struct Shown {
        std::string tag;
        std::string group;
        GObjectPtr<NotifyNotification> notification;
    };
    struct Click {
        guint32 id;
        std::string action;
    };
    std::expected<void, std::string> ready();
    bool server_has_actions();
    static void on_action_invoked(GDBusConnection*, const char*, const char*, const char*, const char*,
                                  GVariant* parameters, gpointer data);
    // Hands a click on the toast `tag` to the click handler on the main loop.
    void report_click(const std::string& tag, const std::string& action);
    void note_server_id(NotifyNotification* notification, const std::string& tag);
    void forget_server_id(NotifyNotification* notification);
    std::expected<void, std::string> close_where(const std::function<bool(const Shown&)>& matches);

    std::string m_app_id;
    std::string m_app_name;
    std::mutex m_mutex;
    bool m_initialised = false;
    std::deque<Shown> m_shown; // oldest first
    std::mutex m_handler_mutex;
    ToastClickHandler m_handler;
    GObjectPtr<GDBusConnection> m_bus;
    guint m_subscription = 0;
    // The server's number of each toast shown and not taken back, and the clicks that came before the
    // server's answer to their toast's show had told which toast they are for.
    std::mutex m_ids_mutex;
    std::map<guint32, std::string> m_ids;
    std::deque<Click> m_early;
};

} // namespace ombrix::platform::gtk
