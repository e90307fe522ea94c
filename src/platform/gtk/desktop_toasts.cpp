#include "platform/gtk/desktop_toasts.h"

#include <gio/gio.h>

#include <functional>

namespace ombrix::platform::gtk {

namespace {
// Only so many toasts can be taken back; older ones stay with the server until it drops them.
constexpr std::size_t REMEMBERED_TOASTS = 200;

// The action a click on the toast itself reports.
constexpr const char* DEFAULT_ACTION = "default";
// Windows shows the service's name as a header above the toast; the notification servers have no header.
constexpr std::string_view HEADER_SEPARATOR = " \u00b7 ";

constexpr const char* BANNERS_SCHEMA = "org.gnome.desktop.notifications";
constexpr const char* BANNERS_KEY = "show-banners";
// A server that does not answer soon is taken as not asking for quiet.
constexpr int INHIBITED_QUERY_MS = 500;

struct ActionTarget {
    DesktopToasts* toasts;
    std::string tag;
};

std::string take_error(GError* error, const char* fallback)
{
    std::string text = error && error->message ? error->message : fallback;
    g_clear_error(&error);
    return text;
}
} // namespace

DesktopToasts::DesktopToasts(std::string app_id, std::string app_name)
    : m_app_id(std::move(app_id)), m_app_name(std::move(app_name))
{
}

DesktopToasts::~DesktopToasts()
{
    std::lock_guard lock(m_mutex);
    m_shown.clear();
    if (m_initialised)
        notify_uninit();
}

std::string DesktopToasts::app_id()
{
    return m_app_id;
}

std::expected<void, std::string> DesktopToasts::ready()
{
    if (!m_initialised && !notify_init(m_app_name.c_str()))
        return std::unexpected(std::string("the notification library could not start"));
    m_initialised = true;
    return {};
}

bool DesktopToasts::server_has_actions()
{
    GList* caps = notify_get_server_caps();
    bool found = false;
    for (GList* c = caps; c; c = c->next)
        found = found || g_strcmp0(static_cast<const char*>(c->data), "actions") == 0;
    g_list_free_full(caps, g_free);
    return found;
}

bool DesktopToasts::supports_actions()
{
    std::lock_guard lock(m_mutex);
    return ready() && server_has_actions();
}

bool DesktopToasts::desktop_busy()
{
    // The schema is only there on GNOME; reading a key of a schema that is not installed would abort.
    if (GSettingsSchemaSource* source = g_settings_schema_source_get_default()) {
        if (GSettingsSchema* schema = g_settings_schema_source_lookup(source, BANNERS_SCHEMA, TRUE)) {
            bool has_key = g_settings_schema_has_key(schema, BANNERS_KEY);
            g_settings_schema_unref(schema);
            if (has_key) {
                auto settings = GObjectPtr<GSettings>::adopt(g_settings_new(BANNERS_SCHEMA));
                if (!g_settings_get_boolean(settings.get(), BANNERS_KEY))
                    return true;
            }
        }
    }
    GError* error = nullptr;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant* answer = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Properties",
        "Get", g_variant_new("(ss)", "org.freedesktop.Notifications", "Inhibited"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, INHIBITED_QUERY_MS, nullptr, &error);
    if (!answer) {
        g_clear_error(&error);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(answer, "(v)", &value);
    bool inhibited = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    if (value)
        g_variant_unref(value);
    g_variant_unref(answer);
    return inhibited;
}

void DesktopToasts::set_click_handler(ToastClickHandler handler)
{
    std::lock_guard lock(m_handler_mutex);
    m_handler = std::move(handler);
}

void DesktopToasts::on_action(NotifyNotification*, char* action, gpointer data)
{
    auto* target = static_cast<ActionTarget*>(data);
    ToastClickHandler handler;
    {
        std::lock_guard lock(target->toasts->m_handler_mutex);
        handler = target->toasts->m_handler;
    }
    if (!handler)
        return;
    std::string argument = g_strcmp0(action, DEFAULT_ACTION) == 0 ? std::string() : std::string(action ? action : "");
    handler(target->tag, argument);
}

std::expected<void, std::string> DesktopToasts::show(const Toast& toast)
{
    std::lock_guard lock(m_mutex);
    if (auto r = ready(); !r)
        return r;
    std::string title = toast.header ? toast.header->name + std::string(HEADER_SEPARATOR) + toast.title : toast.title;

    GObjectPtr<NotifyNotification> notification;
    if (!toast.tag.empty()) {
        for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
            if (it->tag == toast.tag && it->group == toast.group) {
                // Shown again under the id the server gave it, which replaces it on screen.
                notification = std::move(it->notification);
                m_shown.erase(it);
                break;
            }
        }
    }
    if (notification)
        notify_notification_update(notification.get(), title.c_str(), toast.body.c_str(), nullptr);
    else
        notification = GObjectPtr<NotifyNotification>::adopt(
            notify_notification_new(title.c_str(), toast.body.c_str(), nullptr));

    NotifyNotification* n = notification.get();
    notify_notification_clear_actions(n);
    // Without the capability a server shows no buttons and reports no clicks: the toast is text alone.
    if (server_has_actions()) {
        auto add = [&](const char* id, const char* label) {
            notify_notification_add_action(
                n, id, label, &DesktopToasts::on_action, new ActionTarget{this, toast.tag},
                +[](gpointer p) { delete static_cast<ActionTarget*>(p); });
        };
        add(DEFAULT_ACTION, title.c_str());
        for (const auto& action : toast.actions)
            add(action.argument.c_str(), action.content.c_str());
    }
    notify_notification_set_app_name(n, m_app_name.c_str());
    notify_notification_set_hint(n, "desktop-entry", g_variant_new_string(m_app_id.c_str()));
    notify_notification_set_hint(n, "suppress-sound", g_variant_new_boolean(toast.silent));
    notify_notification_set_hint(n, "image-path",
                                 toast.image_path ? g_variant_new_string(toast.image_path->c_str()) : nullptr);

    GError* error = nullptr;
    if (!notify_notification_show(n, &error))
        return std::unexpected(take_error(error, "the notification server did not take the toast"));
    m_shown.push_back(Shown{toast.tag, toast.group, std::move(notification)});
    if (m_shown.size() > REMEMBERED_TOASTS)
        m_shown.pop_front();
    return {};
}

std::expected<void, std::string> DesktopToasts::close_where(const std::function<bool(const Shown&)>& matches)
{
    std::expected<void, std::string> result;
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (!matches(*it)) {
            ++it;
            continue;
        }
        GError* error = nullptr;
        if (!notify_notification_close(it->notification.get(), &error) && result)
            result = std::unexpected(take_error(error, "the notification server did not remove the toast"));
        else
            g_clear_error(&error);
        it = m_shown.erase(it);
    }
    return result;
}

std::expected<void, std::string> DesktopToasts::remove(std::string_view tag, std::string_view group)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised)
        return {};
    return close_where([&](const Shown& s) { return s.tag == tag && s.group == group; });
}

std::expected<void, std::string> DesktopToasts::remove_group(std::string_view group)
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised)
        return {};
    return close_where([&](const Shown& s) { return s.group == group; });
}

std::expected<void, std::string> DesktopToasts::remove_all()
{
    std::lock_guard lock(m_mutex);
    if (!m_initialised)
        return {};
    return close_where([](const Shown&) { return true; });
}

} // namespace ombrix::platform::gtk
