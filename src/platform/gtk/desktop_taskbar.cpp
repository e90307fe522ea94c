#include "platform/gtk/desktop_taskbar.h"

#include "platform/folders.h"
#include "platform/gtk/session_bus.h"

#include <gio/gio.h>

#include <string>

namespace ombrix::platform::gtk {

namespace {
constexpr const char* NO_OVERLAY = "this desktop shows no pictures on taskbar buttons";
}

PlatformResult<void> DesktopTaskbar::set_overlay(std::string_view, const RgbaPicture&)
{
    return std::unexpected(std::string(NO_OVERLAY));
}

PlatformResult<void> DesktopTaskbar::remove_overlay(std::string_view)
{
    return std::unexpected(std::string(NO_OVERLAY));
}

PlatformResult<void> DesktopTaskbar::request_attention(std::string_view window_label, AttentionKind kind)
{
    // Looked up on each call, and the shared pointer keeps the window object in existence until
    // the hint is set. It may still have lost its GTK window, hence the `alive` test before
    // `native`.
    auto window = m_find(window_label);
    if (!window || !window->alive())
        return std::unexpected(std::string("the window is gone"));
    // The hint has no kinds: the desktop keeps it up until the window is brought forward or it is cleared.
    gtk_window_set_urgency_hint(window->native(), kind != AttentionKind::none);
    return {};
}

std::optional<std::string> DesktopTaskbar::foreground_class_name()
{
    // The return type has no room for a reason, so an empty value is the whole answer.
    return std::nullopt;
}

PlatformResult<WindowsAbove> DesktopTaskbar::windows_above(std::string_view, std::size_t)
{
    return std::unexpected(std::string("this desktop does not tell a program which windows cover its own"));
}

PlatformResult<void> DesktopTaskbar::set_progress(std::string_view, ProgressKind kind, int percent)
{
    GError* error = nullptr;
    GDBusConnection* bus = session_bus(&error);
    if (bus == nullptr) {
        std::string why = error ? error->message : "no session bus";
        g_clear_error(&error);
        return std::unexpected(why);
    }
    const bool shown = kind == ProgressKind::normal;
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "progress", g_variant_new_double(shown ? percent / 100.0 : 0.0));
    g_variant_builder_add(&props, "{sv}", "progress-visible", g_variant_new_boolean(shown));
    const std::string app_uri = "application://" + std::string(APP_IDENTIFIER) + ".desktop";
    bool sent = g_dbus_connection_emit_signal(bus, nullptr, "/app/ombrix/desktop/launcher", "com.canonical.Unity.LauncherEntry",
                                              "Update", g_variant_new("(sa{sv})", app_uri.c_str(), &props), &error);
    if (sent)
        (void)g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (!sent) {
        std::string why = error ? error->message : "the signal could not be sent";
        g_clear_error(&error);
        return std::unexpected(why);
    }
    // The bar is hidden for an unknown size: docks show no bar without a value.
    if (kind == ProgressKind::indeterminate)
        return std::unexpected(not_available_text());
    return {};
}

} // namespace ombrix::platform::gtk
