#include "platform/gtk/desktop_toasts.h"

#include "platform/gtk/session_bus.h"

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <vector>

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

constexpr const char* SERVER_NAME = "org.freedesktop.Notifications";
constexpr const char* SERVER_PATH = "/org/freedesktop/Notifications";
// Every program's clicks reach every listener: only so many whose toast is not known yet are held.
constexpr std::size_t EARLY_CLICKS = 32;

struct PendingClick {
    ToastClickHandler handler;
    std::string tag;
    std::string argument;
};

// The library reports a click only to a toast whose number it has stored, which the thread that showed the
// toast does after the server's answer, while the click may already have been dispatched on the main loop:
// the clicks are taken from the server's signal instead.
void ignore_action(NotifyNotification*, char*, gpointer) {}

// Gives 0 while the notification has no number from the server; note_server_id takes 0 as nothing
// to record.
guint32 server_id(NotifyNotification* notification)
{
    gint id = 0;
    g_object_get(notification, "id", &id, nullptr);
    return id > 0 ? static_cast<guint32>(id) : 0;
}

// Copies the message before freeing the error. The caller's own pointer is not cleared, so it must
// not be used afterwards. A null error gives the fallback text.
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
    GError* error = nullptr;
    m_bus = GObjectPtr<GDBusConnection>::adopt(session_bus(&error));
    g_clear_error(&error);
    // Delivered to the main context of the thread that subscribes: the program makes this object on its
    // main thread.
    if (m_bus)
        m_subscription = g_dbus_connection_signal_subscribe(m_bus.get(), SERVER_NAME, SERVER_NAME, "ActionInvoked",
                                                            SERVER_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                            &DesktopToasts::on_action_invoked, this, nullptr);
}

DesktopToasts::~DesktopToasts()
{
    // The subscription holds a bare `this`, so it ends before the members it reaches are
    // destroyed.
    if (m_subscription != 0)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
    std::lock_guard lock(m_mutex);
    // The notifications are released while the library is still running, then the library is shut
    // down.
    m_shown.clear();
    if (m_initialised)
        notify_uninit();
}

std::string DesktopToasts::app_id()
{
    return m_app_id;
}

// Starts the library on first need. m_initialised is set only after success, so a failed start is
// tried again by the next call. The callers hold m_mutex.
std::expected<void, std::string> DesktopToasts::ready()
{
    if (!m_initialised && !notify_init(m_app_name.c_str()))
        return std::unexpected(std::string("the notification library could not start"));
    m_initialised = true;
    return {};
}

// Asks the server on each call instead of storing the answer, so another server taking over the
// name is noticed. The list and its strings are ours to free; a null list gives false.
bool DesktopToasts::server_has_actions()
{
    GList* caps = notify_get_server_caps();
    bool found = false;
    for (GList* c = caps; c; c = c->next)
        found = found || g_strcmp0(static_cast<const char*>(c->data), "actions") == 0;
    g_list_free_full(caps, g_free);
    return found;
}

// False both when the library cannot start and when the server does not list the capability.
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
    auto bus = GObjectPtr<GDBusConnection>::adopt(session_bus(&error));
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

// An empty handler switches reporting off. Clicks already queued keep the handler they were queued
// with.
void DesktopToasts::set_click_handler(ToastClickHandler handler)
{
    std::lock_guard lock(m_handler_mutex);
    m_handler = std::move(handler);
}

void DesktopToasts::on_action_invoked(GDBusConnection*, const char*, const char*, const char*, const char*,
                                      GVariant* parameters, gpointer data)
{
    auto* self = static_cast<DesktopToasts*>(data);
    // The signature is checked before unpacking, since g_variant_get requires a value that fits
    // its format string.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
        return;
    guint32 id = 0;
    const char* action = nullptr;
    // With "&s" the text still belongs to `parameters`; the parked click below makes a copy of its
    // own.
    g_variant_get(parameters, "(u&s)", &id, &action);
    std::optional<std::string> tag;
    {
        // Looking up and parking happen under one lock. With a gap between them, note_server_id
        // could store the number and search m_early in that gap, and the click would then be
        // parked with nobody left to collect it.
        std::lock_guard lock(self->m_ids_mutex);
        if (auto it = self->m_ids.find(id); it != self->m_ids.end()) {
            tag = it->second;
        } else {
            // The oldest goes first: with 32 clicks held, the next unknown one pushes out the
            // first.
            while (self->m_early.size() >= EARLY_CLICKS)
                self->m_early.pop_front();
            self->m_early.push_back({id, action});
        }
    }
    if (tag)
        self->report_click(*tag, action);
}

// Called both from the signal callback and, through note_server_id, from the thread showing a
// toast while it holds m_mutex. Posting to the main loop lets the handler run with none of the
// locks held here, so it can itself call show or remove.
void DesktopToasts::report_click(const std::string& tag, const std::string& action)
{
    // A click on the toast itself reaches the handler with an empty argument; a button's click
    // keeps its own, such as "copy-code".
    auto* pending = new PendingClick{{}, tag, action == DEFAULT_ACTION ? std::string() : action};
    {
        std::lock_guard lock(m_handler_mutex);
        pending->handler = m_handler;
    }
    // The second function frees the click once the source is removed, which the returned
    // G_SOURCE_REMOVE causes after one run.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* click = static_cast<PendingClick*>(data);
            if (click->handler)
                click->handler(click->tag, click->argument);
            return G_SOURCE_REMOVE;
        },
        pending, +[](gpointer data) { delete static_cast<PendingClick*>(data); });
}

// The other half of on_action_invoked: stores the number, then collects the clicks that were
// parked under it.
void DesktopToasts::note_server_id(NotifyNotification* notification, const std::string& tag)
{
    guint32 id = server_id(notification);
    if (id == 0)
        return;
    std::vector<std::string> early;
    {
        std::lock_guard lock(m_ids_mutex);
        // A toast shown again keeps its number, so this overwrites its entry instead of adding
        // one.
        m_ids[id] = tag;
        std::erase_if(m_early, [&](const Click& c) {
            if (c.id != id)
                return false;
            early.push_back(c.action);
            return true;
        });
    }
    // Reported after m_ids_mutex is released, in the order the clicks arrived.
    for (const auto& action : early)
        report_click(tag, action);
}

// From here on a click under this number is treated like one for another program's toast: it is
// parked until newer ones push it out.
void DesktopToasts::forget_server_id(NotifyNotification* notification)
{
    guint32 id = server_id(notification);
    std::lock_guard lock(m_ids_mutex);
    m_ids.erase(id);
}

std::expected<void, std::string> DesktopToasts::show(const Toast& toast)
{
    std::lock_guard lock(m_mutex);
    if (auto r = ready(); !r)
        return r;
    // Header "Mail" and title "Sign-in" become "Mail · Sign-in".
    std::string title = toast.header ? toast.header->name + std::string(HEADER_SEPARATOR) + toast.title : toast.title;

    GObjectPtr<NotifyNotification> notification;
    // Toasts without a tag do not replace each other; each gets a notification of its own.
    if (!toast.tag.empty()) {
        for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
            if (it->tag == toast.tag && it->group == toast.group) {
                // Shown again under the id the server gave it, which replaces it on screen.
                notification = std::move(it->notification);
                // Taken out of its old place and appended again after the show, so a replaced
                // toast counts as the newest.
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
    // A reused notification still carries the actions of its last show, which would otherwise be
    // added to.
    notify_notification_clear_actions(n);
    // Without the capability a server shows no buttons and reports no clicks: the toast is text alone.
    if (server_has_actions()) {
        auto add = [&](const char* id, const char* label) {
            notify_notification_add_action(n, id, label, &ignore_action, nullptr, nullptr);
        };
        add(DEFAULT_ACTION, title.c_str());
        for (const auto& action : toast.actions)
            add(action.argument.c_str(), action.content.c_str());
    }
    notify_notification_set_app_name(n, m_app_name.c_str());
    notify_notification_set_hint(n, "desktop-entry", g_variant_new_string(m_app_id.c_str()));
    notify_notification_set_hint(n, "suppress-sound", g_variant_new_boolean(toast.silent));
    // A null value unsets the hint, so a reused notification loses the picture of its earlier
    // show.
    notify_notification_set_hint(n, "image-path",
                                 toast.image_path ? g_variant_new_string(toast.image_path->c_str()) : nullptr);

    GError* error = nullptr;
    if (!notify_notification_show(n, &error))
        return std::unexpected(take_error(error, "the notification server did not take the toast"));
    // Only now is the number known: it comes with the server's answer, for which the show waited.
    note_server_id(n, toast.tag);
    m_shown.push_back(Shown{toast.tag, toast.group, std::move(notification)});
    // Each show adds one entry, so dropping one is enough to keep the limit. The number is read
    // from the notification before that is released.
    if (m_shown.size() > REMEMBERED_TOASTS) {
        forget_server_id(m_shown.front().notification.get());
        m_shown.pop_front();
    }
    return {};
}

// Goes on after a failure and returns the first one. Each match is forgotten whether or not the
// server closed it, so it is not tried again. The callers hold m_mutex.
std::expected<void, std::string> DesktopToasts::close_where(const std::function<bool(const Shown&)>& matches)
{
    std::expected<void, std::string> result;
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (!matches(*it)) {
            ++it;
            continue;
        }
        forget_server_id(it->notification.get());
        GError* error = nullptr;
        // Once `result` holds an error, later ones take the other branch and are just freed.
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
    // If the library was never started, this process has shown nothing: success, without starting
    // it for that.
    if (!m_initialised)
        return {};
    // Tag and group must both match; finding no such toast is a success too.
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
