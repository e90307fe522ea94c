/*
 * Checks the appearance code at two levels: the pure conversion functions against fixed inputs,
 * and a whole Appearance object against a fake portal on a session bus. The second test needs a
 * display and a bus, and drives the main loop until each asynchronous answer has taken effect
 * before it looks at the result.
 */
#include "platform/gtk/appearance.h"

#include "desktop_test_support.h"
#include "fake_bus_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ombrix::platform::gtk {
namespace {

TEST(Appearance, ThePortalsColourSchemeNamesAThemeOrNone)
{
    EXPECT_EQ(theme_from_color_scheme(1), Theme::dark);
    EXPECT_EQ(theme_from_color_scheme(2), Theme::light);
    EXPECT_EQ(theme_from_color_scheme(0), std::nullopt);
    EXPECT_EQ(theme_from_color_scheme(3), std::nullopt);
}

TEST(Appearance, TheAccentIsThreeFractionsInRange)
{
    // 0.0392 × 255 is 9.996 and rounds to 10, and both ends of the range, 0.0 and 1.0, are
    // accepted.
    EXPECT_EQ(accent_from_fractions(0.0392, 0.0, 1.0), (Rgba{10, 0, 255, 255}));
    EXPECT_EQ(accent_from_fractions(0.5, 0.5, 0.5), (Rgba{128, 128, 128, 255}));
    // GNOME sends (-1, -1, -1) when no accent is set.
    EXPECT_EQ(accent_from_fractions(-1, -1, -1), std::nullopt);
    EXPECT_EQ(accent_from_fractions(1.01, 0, 0), std::nullopt);
    // NaN fails every comparison, so it needs a case of its own beside the values that are merely
    // out of range.
    EXPECT_EQ(accent_from_fractions(std::numeric_limits<double>::quiet_NaN(), 0, 0), std::nullopt);
}

TEST(Appearance, AThemeNameSaysDarkOnlyInItsLastWord)
{
    for (auto name : {"Adwaita-dark", "Yaru-Dark", "Arc_Dark", "Materia dark", "Dark"})
        EXPECT_TRUE(theme_name_is_dark(name)) << name;
    // These cover a missing "dark", one followed by more letters, one inside a word, and the empty
    // name.
    for (auto name : {"Adwaita", "Darkly", "Yaru-darker", "Nodark", "HighContrast", ""})
        EXPECT_FALSE(theme_name_is_dark(name)) << name;
}

// Describes only the method that Appearance calls and the signal it subscribes to, with the same
// type signatures.
constexpr const char* PORTAL_XML = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadAll"><arg type="as" direction="in"/><arg type="a{sa{sv}}" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>)";

TEST(Appearance, ThePortalsAnswerAndItsChangesWinOverTheGtkSettings)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "this test needs a display (run it under xvfb-run)";
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs a session bus (the test runs under dbus-run-session)";
    testing::FakeBusService portal(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", PORTAL_XML,
        [](const std::string&, GVariant*) -> GVariant* {
            // The reply nests two dictionaries, namespace to settings and key to value, as
            // on_portal_read unpacks them.
            GVariantBuilder appearance;
            g_variant_builder_init(&appearance, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&appearance, "{sv}", "color-scheme", g_variant_new_uint32(1));
            g_variant_builder_add(&appearance, "{sv}", "accent-color", g_variant_new("(ddd)", 0.2, 0.4, 0.6));
            GVariantBuilder all;
            g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
            g_variant_builder_add(&all, "{sa{sv}}", "org.freedesktop.appearance", &appearance);
            return g_variant_new("(a{sa{sv}})", &all);
        });
    // The fake must own the name before the Appearance is made, because the constructor asks just
    // once and does not start a service.
    ASSERT_TRUE(portal.owns_name());

    Appearance appearance;
    std::vector<Theme> told;
    appearance.set_theme_listener([&](Theme theme) { told.push_back(theme); });
    // The reply is handled only while the main loop runs, so the theme cannot be expected right
    // after construction.
    ASSERT_TRUE(testing::run_until([&] { return appearance.system_theme() == Theme::dark; }));
    // The fractions 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153.
    EXPECT_EQ(appearance.accent_color(), (Rgba{51, 102, 153, 255}));
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    EXPECT_TRUE(dark); // windows that follow the system show its theme

    portal.emit("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
                g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2)));
    ASSERT_TRUE(testing::run_until([&] { return !told.empty() && told.back() == Theme::light; }));
    EXPECT_EQ(appearance.system_theme(), Theme::light);
    // Another namespace's setting changes nothing.
    portal.emit("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
                g_variant_new("(ssv)", "org.gnome.desktop.interface", "color-scheme", g_variant_new_uint32(1)));
    // Sent after the other namespace's signal, so its effect marks the point where that earlier
    // one would have shown up too. The fractions of -1 clear the portal's accent, and the colour
    // then comes from the GTK theme or is none, which is why the wait only asks for a different
    // one.
    portal.emit("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
                g_variant_new("(ssv)", "org.freedesktop.appearance", "accent-color",
                              g_variant_new("(ddd)", -1.0, -1.0, -1.0)));
    ASSERT_TRUE(testing::run_until([&] { return appearance.accent_color() != (Rgba{51, 102, 153, 255}); }));
    EXPECT_EQ(appearance.system_theme(), Theme::light);
    // Exactly two calls: neither the other namespace nor the accent change reached the listener.
    // The first entry also relies on GTK's settings being light at the start, since an unchanged
    // theme is not reported.
    EXPECT_EQ(told, (std::vector<Theme>{Theme::dark, Theme::light}));
}

} // namespace
} // namespace ombrix::platform::gtk
