/*
 * Checks the size, position and theme rules of the main window with tables of plain values, so no
 * live window is needed. Each case goes through one function and is compared exactly, which fixes
 * the rounding and edge rules to the pixel.
 */
#include "shell/main_window.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using platform::Monitor;
using platform::PhysicalRect;

TEST(MainWindow, FitsIntoTheWorkArea)
{
    struct Case {
        Placement before;
        PhysicalRect work;
        Placement after;
    };
    const PhysicalRect work{0, 0, 1920, 1040};
    // The second row moves an 800 by 600 window back by its overhang: x is at most 1920 - 800 =
    // 1120 and y at most 1040 - 600 = 440. The last area starts at x 1920, so its left edge, not
    // 0, is the lower limit.
    const Case cases[] = {
        {{{3000, 2000}, {50, 60}}, work, {{1920, 1040}, {0, 0}}},
        {{{800, 600}, {1500, 900}}, work, {{800, 600}, {1120, 440}}},
        {{{800, 600}, {-30, -20}}, work, {{800, 600}, {0, 0}}},
        {{{800, 600}, {100, 100}}, work, {{800, 600}, {100, 100}}},
        {{{3000, 500}, {-10, 100}}, {1920, 40, 2560, 1400}, {{2560, 500}, {1920, 100}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_into_work_area(c.before, c.work), c.after);
}

TEST(MainWindow, TitleBarReachableWhenItsBoxOverlapsAMonitor)
{
    const std::vector<Monitor> one{{"a", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
    const std::vector<Monitor> scaled{{"b", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.5}};
    struct Case {
        platform::PhysicalPosition at;
        const std::vector<Monitor>& monitors;
        bool reachable;
    };
    // Touching edges do not count as overlap. The `{}` of the last row makes an empty vector that
    // lives as long as `cases`, since brace initialization extends it.
    const Case cases[] = {
        {{100, 100}, one, true},
        {{-99, -39}, one, true},   // one pixel of the box on the monitor
        {{-100, 0}, one, false},   // the box ends at the monitor's left edge
        {{0, -40}, one, false},
        {{1919, 1079}, one, true},
        {{1920, 0}, one, false},
        {{-149, 0}, scaled, true}, // 100 * 1.5 = 150 pixels wide
        {{-150, 0}, scaled, false},
        {{0, 0}, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(title_bar_reachable(c.at, c.monitors), c.reachable) << c.at.x << "," << c.at.y;
}

TEST(MainWindow, ThemeOfTheSetting)
{
    // The match is exact, case included, so "Dark" falls to the system theme.
    EXPECT_EQ(window_theme_for_setting("dark"), platform::Theme::dark);
    EXPECT_EQ(window_theme_for_setting("light"), platform::Theme::light);
    EXPECT_EQ(window_theme_for_setting("system"), std::nullopt);
    EXPECT_EQ(window_theme_for_setting("Dark"), std::nullopt);
}

} // namespace
} // namespace ombrix
