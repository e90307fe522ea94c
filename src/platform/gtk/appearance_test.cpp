#include "platform/gtk/appearance.h"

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
    EXPECT_EQ(accent_from_fractions(0.0392, 0.0, 1.0), (Rgba{10, 0, 255, 255}));
    EXPECT_EQ(accent_from_fractions(0.5, 0.5, 0.5), (Rgba{128, 128, 128, 255}));
    // GNOME sends (-1, -1, -1) when no accent is set.
    EXPECT_EQ(accent_from_fractions(-1, -1, -1), std::nullopt);
    EXPECT_EQ(accent_from_fractions(1.01, 0, 0), std::nullopt);
    EXPECT_EQ(accent_from_fractions(std::numeric_limits<double>::quiet_NaN(), 0, 0), std::nullopt);
}

TEST(Appearance, AThemeNameSaysDarkOnlyInItsLastWord)
{
    for (auto name : {"Adwaita-dark", "Yaru-Dark", "Arc_Dark", "Materia dark", "Dark"})
        EXPECT_TRUE(theme_name_is_dark(name)) << name;
    for (auto name : {"Adwaita", "Darkly", "Yaru-darker", "Nodark", "HighContrast", ""})
        EXPECT_FALSE(theme_name_is_dark(name)) << name;
}

} // namespace
} // namespace ombrix::platform::gtk
