#include "platform/gtk/appearance.h"

#include "platform/gtk/session_bus.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace ombrix::platform::gtk {

namespace {
constexpr const char* PORTAL_NAME = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* PORTAL_SETTINGS = "org.freedesktop.portal.Settings";
constexpr const char* APPEARANCE_NAMESPACE = "org.freedesktop.appearance";
// The "^as" format in the ReadAll call takes a null-terminated array, so the closing nullptr has
// to stay.
const char* const APPEARANCE_NAMESPACES[] = {APPEARANCE_NAMESPACE, nullptr};

// Read answers the value inside one more variant than ReadOne does; take whatever depth arrives.
GVariant* unwrap(GVariant* value)
{
    // Taking a reference up front means the caller unrefs the result whether or not anything was
    // unwrapped.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    return inner;
}
} // namespace

std::optional<Theme> theme_from_color_scheme(guint32 value)
{
    if (value == 1)
        return Theme::dark;
    if (value == 2)
        return Theme::light;
    return std::nullopt;
}

std::optional<Rgba> accent_from_fractions(double red, double green, double blue)
{
    // The finite check turns away NaN and infinities, whose conversion to a byte would be
    // meaningless.
    auto in_range = [](double v) { return std::isfinite(v) && v >= 0.0 && v <= 1.0; };
    if (!in_range(red) || !in_range(green) || !in_range(blue))
        return std::nullopt;
    // Rounds to nearest: 0.5 gives 127.5 and so 128, where plain truncation would give 127.
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255.0)); };
    return Rgba{byte(red), byte(green), byte(blue), 255};
}

bool theme_name_is_dark(std::string_view name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The last "dark" must end the name and begin a word. "Yaru-darker" finds it at 5, but 5 + 4
    // is not 11; "Nodark" ends with it, but an "o" stands before it.
    auto at = lower.rfind("dark");
    if (at == std::string::npos || at + 4 != lower.size())
        return false;
    return at == 0 || lower[at - 1] == '-' || lower[at - 1] == '_' || lower[at - 1] == ' ';
}

Appearance::Appearance() : m_settings(gtk_settings_get_default())
{
    if (m_settings) {
        gboolean dark = FALSE;
        g_object_get(m_settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
        m_initial_prefers_dark = dark;
        m_theme_name_changed = SignalConnection(m_settings, "notify::gtk-theme-name",
                                                G_CALLBACK(&Appearance::on_gtk_theme_name), this);
    }
    m_last_theme = system_theme();

    // No session bus (a bare X server, a service account) just means no portal.
    GError* error = nullptr;
    m_bus = GObjectPtr<GDBusConnection>::adopt(session_bus(&error));
    g_clear_error(&error);
    if (!m_bus)
        return;
    m_cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    m_portal_subscription = g_dbus_connection_signal_subscribe(
        m_bus.get(), PORTAL_NAME, PORTAL_SETTINGS, "SettingChanged", PORTAL_PATH, APPEARANCE_NAMESPACE,
        G_DBUS_SIGNAL_FLAGS_NONE, &Appearance::on_portal_changed, this, nullptr);
    g_dbus_connection_call(m_bus.get(), PORTAL_NAME, PORTAL_PATH, PORTAL_SETTINGS, "ReadAll",
                           g_variant_new("(^as)", APPEARANCE_NAMESPACES),
                           G_VARIANT_TYPE("(a{sa{sv}})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000,
                           m_cancellable.get(), &Appearance::on_portal_read, this);
}

Appearance::~Appearance()
{
    // The pending call still finishes after this, with an error, and on_portal_read then returns
    // before it touches the destroyed object.
    if (m_cancellable)
        g_cancellable_cancel(m_cancellable.get());
    if (m_portal_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_portal_subscription);
}

void Appearance::on_portal_read(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        // No portal, or cancelled because `data` is gone: either way the GTK settings stay in charge.
        g_clear_error(&error);
        return;
    }
    // Only now is `data` used, since a successful reply means the call was not cancelled by the
    // destructor.
    auto* self = static_cast<Appearance*>(data);
    GVariantIter* namespaces = nullptr;
    g_variant_get(reply, "(a{sa{sv}})", &namespaces);
    const char* name = nullptr;
    GVariantIter* entries = nullptr;
    // g_variant_iter_loop frees the previous round's values itself, so nothing taken from an entry
    // may be kept without a reference, and leaving the loop early would leak.
    while (g_variant_iter_loop(namespaces, "{&sa{sv}}", &name, &entries)) {
        const char* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_loop(entries, "{&sv}", &key, &value))
            self->take_portal_value(key, value);
    }
    g_variant_iter_free(namespaces);
    g_variant_unref(reply);
    self->m_portal_answered = true;
    // Called once after all entries, so the listener gets at most one call for the whole reply.
    self->changed();
}

void Appearance::on_portal_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                                   GVariant* parameters, gpointer data)
{
    auto* self = static_cast<Appearance*>(data);
    const char* name = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // "&s" borrows the strings from `parameters`, while "v" hands over a reference that is
    // released below.
    g_variant_get(parameters, "(&s&sv)", &name, &key, &value);
    if (std::string_view(name) == APPEARANCE_NAMESPACE)
        self->take_portal_value(key, value);
    g_variant_unref(value);
    self->changed();
}

// Stores one setting without telling anyone; callers run changed() afterwards. An unknown key or
// an unexpected type leaves the earlier value in place, whereas a valid "no preference" clears it
// and lets GTK decide again.
void Appearance::take_portal_value(std::string_view key, GVariant* raw)
{
    GVariant* value = unwrap(raw);
    if (key == "color-scheme" && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
        m_portal_answered = true;
        m_portal_theme = theme_from_color_scheme(g_variant_get_uint32(value));
    } else if (key == "accent-color" && g_variant_is_of_type(value, G_VARIANT_TYPE("(ddd)"))) {
        double r = -1, g = -1, b = -1;
        g_variant_get(value, "(ddd)", &r, &g, &b);
        m_portal_accent = accent_from_fractions(r, g, b);
    }
    g_variant_unref(value);
}

void Appearance::on_gtk_theme_name(GObject*, GParamSpec*, gpointer self)
{
    static_cast<Appearance*>(self)->changed();
}

Theme Appearance::gtk_theme() const
{
    // The preference found at the start outranks the theme's name, so a light-named theme still
    // counts as dark then.
    if (m_initial_prefers_dark)
        return Theme::dark;
    if (!m_settings)
        return Theme::light;
    gchar* name = nullptr;
    g_object_get(m_settings, "gtk-theme-name", &name, nullptr);
    bool dark = name && theme_name_is_dark(name);
    g_free(name);
    return dark ? Theme::dark : Theme::light;
}

Theme Appearance::system_theme() const
{
    if (m_portal_theme)
        return *m_portal_theme;
    return gtk_theme();
}

std::optional<Rgba> Appearance::accent_color() const
{
    // The probe window below is never shown; it exists only to get a style context in which the
    // theme's named colours can be looked up.
    if (m_portal_accent)
        return m_portal_accent;
    // The theme's selection colour is what GTK 3 itself uses as its accent.
    GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GdkRGBA colour{};
    bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(probe), "theme_selected_bg_color",
                                                &colour);
    gtk_widget_destroy(probe);
    if (!found)
        return std::nullopt;
    return accent_from_fractions(colour.red, colour.green, colour.blue);
}

// Replaces any earlier listener and does not report the current theme; an empty function stops the
// calls.
void Appearance::set_theme_listener(std::function<void(Theme)> listener)
{
    m_listener = std::move(listener);
}

void Appearance::apply_own_theme(std::optional<Theme> theme)
{
    m_own_theme = theme;
    if (!m_settings)
        return;
    // With no own theme, the system's is written back at once rather than at the next change.
    Theme shown = theme.value_or(system_theme());
    g_object_set(m_settings, "gtk-application-prefer-dark-theme", shown == Theme::dark, nullptr);
}

void Appearance::changed()
{
    Theme now = system_theme();
    // An own theme keeps its hold on GTK's preference, yet the listener is still told about system
    // changes.
    if (!m_own_theme && m_settings)
        g_object_set(m_settings, "gtk-application-prefer-dark-theme", now == Theme::dark, nullptr);
    if (now == m_last_theme)
        return;
    // Stored before the listener runs, so a nested changed() sees no difference and does not call
    // it again.
    m_last_theme = now;
    if (m_listener)
        m_listener(now);
}

} // namespace ombrix::platform::gtk
