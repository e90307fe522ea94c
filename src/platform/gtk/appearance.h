#pragma once

// The desktop's light or dark preference and accent colour. The freedesktop appearance portal answers both
// when a portal runs (its answer arrives after start, and later changes are followed); otherwise the GTK
// settings do: a dark preference or a theme whose name says dark, and the theme's selection colour as accent.

#include "platform/geometry.h"
#include "platform/gtk/gobject_ptr.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string_view>

namespace ombrix::platform::gtk {

// The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, anything else has no preference.
std::optional<Theme> theme_from_color_scheme(guint32 value);
// The portal's "accent-color": three fractions of red, green and blue; out of range means no accent.
std::optional<Rgba> accent_from_fractions(double red, double green, double blue);
// A GTK theme name such as "Adwaita-dark" or "Yaru-Dark" says dark.
bool theme_name_is_dark(std::string_view name);

// Main thread only.
class Appearance {
public:
    Appearance();
    ~Appearance();
    Appearance(const Appearance&) = delete;
    Appearance& operator=(const Appearance&) = delete;

    Theme system_theme() const;
    std::optional<Rgba> accent_color() const;

    // Called with the new system theme whenever it changes.
    void set_theme_listener(std::function<void(Theme)> listener);

    // GTK 3 draws one theme for the whole process: a window's own theme, or none to follow the system.
    void apply_own_theme(std::optional<Theme> theme);

private:
    static void on_portal_read(GObject* source, GAsyncResult* result, gpointer self);
    static void on_portal_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                  GVariant* parameters, gpointer self);
    static void on_gtk_theme_name(GObject*, GParamSpec*, gpointer self);
    void take_portal_value(std::string_view key, GVariant* value);
    Theme gtk_theme() const;
    void changed();

    GtkSettings* m_settings = nullptr;
    bool m_initial_prefers_dark = false;
    std::optional<Theme> m_own_theme;
    std::optional<Theme> m_portal_theme;
    bool m_portal_answered = false;
    std::optional<Rgba> m_portal_accent;
    Theme m_last_theme = Theme::light;
    std::function<void(Theme)> m_listener;

    GObjectPtr<GDBusConnection> m_bus;
    GObjectPtr<GCancellable> m_cancellable;
    guint m_portal_subscription = 0;
    SignalConnection m_theme_name_changed;
};

} // namespace ombrix::platform::gtk
