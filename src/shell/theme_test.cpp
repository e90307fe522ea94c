/*
 * Checks the theme conversions with fixed values, then the calls they cause on a simulated window
 * frame, window and web view. The fake frame records caption calls in order, and log lines are
 * read from captured stderr. Where the code posts its work, the test runs the pending loop tasks
 * before looking at the result.
 */
#include "shell/theme.h"

#include "shell/tray_test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace ombrix {
namespace {

using platform::CaptionPart;
using platform::Rgba;
using Call = platform::sim::SimWindowFrame::CaptionCall;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(Theme, FromTheSetting)
{
    EXPECT_EQ(theme_from_setting("light"), ThemeChoice::light);
    EXPECT_EQ(theme_from_setting("dark"), ThemeChoice::dark);
    // The match is exact, so other case or a trailing space falls back to the system's theme.
    for (auto other : {"Dark", "system", "", "dark ", "LIGHT"})
        EXPECT_EQ(theme_from_setting(other), ThemeChoice::system) << other;
    EXPECT_EQ(platform_theme(ThemeChoice::dark), platform::Theme::dark);
    EXPECT_EQ(platform_theme(ThemeChoice::system), std::nullopt);
}

TEST(Theme, MinimumSizeGrowsWithZoomOnly)
{
    // A zoom below 1 keeps the base size; above it both sides scale, as 480 × 1.25 = 600.
    EXPECT_EQ(minimum_window_size(0.8), (platform::LogicalSize{480, 400}));
    EXPECT_EQ(minimum_window_size(1.0), (platform::LogicalSize{480, 400}));
    EXPECT_EQ(minimum_window_size(1.25), (platform::LogicalSize{600, 500}));
}

TEST(Theme, CaptionTextIsReadableAndBlendsWhenUnfocused)
{
    struct Case {
        Rgba backdrop;
        Rgba focused;
        Rgba unfocused;
    };
    // Unfocused values follow (11 × text + 9 × backdrop + 10) / 20, cut to a whole number. Black
    // gives (2640 + 0 + 10) / 20 = 132.5, so 132. The last two rows sit on either side of the
    // luminance limit, where the text switches from light to dark.
    const Case cases[] = {
        {{255, 255, 255}, {24, 24, 27}, {128, 128, 130}},
        {{0, 0, 0}, {240, 240, 242}, {132, 132, 133}},
        // Luminance 127.8 is dark, 128.1 light.
        {{127, 128, 128}, {240, 240, 242}, {189, 190, 191}},
        {{128, 128, 130}, {24, 24, 27}, {71, 71, 73}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(caption_text_color(c.backdrop, true), c.focused) << int(c.backdrop.red);
        EXPECT_EQ(caption_text_color(c.backdrop, false), c.unfocused) << int(c.backdrop.red);
    }
}

class ThemeTest : public testing::DesktopTest {
protected:
    platform::sim::SimWindowFrame& frame() { return system.sim_window_frame(); }
};

TEST_F(ThemeTest, CaptionColoursFollowTheBackdropUnlessTitleBarsTakeTheAccent)
{
    ASSERT_TRUE(set_caption_colors(app, "main", {255, 255, 255}, false));
    // The border is left to the system even when the other two parts take our own colours.
    EXPECT_THAT(frame().caption_calls(),
                ElementsAre(Call{"main", CaptionPart::caption, Rgba{255, 255, 255}}, Call{"main", CaptionPart::border},
                            Call{"main", CaptionPart::text, Rgba{128, 128, 130}}));

    frame().set_accent_title_bars(true);
    ::testing::internal::CaptureStderr();
    (void)set_caption_colors(app, "main", {0, 0, 0}, true);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("caption: accent titlebar read ok, system accent"));
    auto calls = frame().caption_calls();
    // The record isn't cleared between calls, so the first three entries belong to the call above
    // and the check starts at index 3.
    ASSERT_EQ(calls.size(), 6u);
    for (std::size_t i = 3; i < 6; ++i)
        EXPECT_EQ(calls[i].color, std::nullopt);
}

TEST_F(ThemeTest, TheAccentSettingIsLoggedWhenItsReadingChanges)
{
    // Sets the next reading, makes one caption call and returns what that call logged. The checks
    // below depend on their order, because each is compared with the reading before it.
    auto logged = [&](platform::PlatformResult<bool> read) {
        frame().set_accent_title_bars(std::move(read));
        ::testing::internal::CaptureStderr();
        (void)set_caption_colors(app, "main", {10, 20, 30}, true);
        return ::testing::internal::GetCapturedStderr();
    };
    EXPECT_THAT(logged(std::unexpected(std::string("no such value"))), Not(HasSubstr("caption:")))
        << "a failed read equals the starting state";
    EXPECT_THAT(logged(false), HasSubstr("caption: accent titlebar read ok, own colours"));
    EXPECT_THAT(logged(false), Not(HasSubstr("caption:")));
    // The accent value stays false here; the change from a good read to a failed one is enough to
    // log.
    EXPECT_THAT(logged(std::unexpected(std::string("gone"))), HasSubstr("caption: accent titlebar read failed, own colours"));
}

TEST_F(ThemeTest, AFailingPartDoesNotStopTheOthers)
{
    frame().fail_operation("set_caption_color", "no compositor");
    auto last = set_caption_colors(app, "main", {1, 2, 3}, true);
    EXPECT_FALSE(last);
    // The fake records refused calls too, so three entries show that the text was tried after the
    // first two failed.
    EXPECT_EQ(frame().caption_calls().size(), 3u);
}

TEST_F(ThemeTest, WindowMenusAndPages)
{
    auto& main = open_main_window();
    auto window = system.window(MAIN_WINDOW_LABEL);
    ASSERT_TRUE(set_window_theme(app, window, ThemeChoice::dark));
    // The menu bar's theme is set by a posted task, so it can't be checked before the loop runs.
    loop().run_pending();
    EXPECT_EQ(main.own_theme(), platform::Theme::dark);
    // The outer optional tells whether a theme was set for the label, the inner one which theme it
    // was.
    EXPECT_EQ(frame().menu_bar_theme("main"), std::optional<std::optional<platform::Theme>>(platform::Theme::dark));

    main.fail_operation("set_theme", "not now");
    // The window's own error text must come back unchanged.
    EXPECT_EQ(set_window_theme(app, window, ThemeChoice::light).error(), "not now");

    ASSERT_TRUE(set_menu_theme(app, ThemeChoice::system));
    EXPECT_THAT(frame().popup_menu_themes(), ElementsAre(std::nullopt));

    ASSERT_TRUE(set_webview_theme(app, "chrome", ThemeChoice::light));
    // Posting succeeds for a label with no view. The task then skips it, so no colour scheme is
    // recorded below.
    ASSERT_TRUE(set_webview_theme(app, "svc-gone", ThemeChoice::dark));
    loop().run_pending();
    EXPECT_EQ(frame().preferred_color_scheme("chrome"),
              std::optional<std::optional<platform::Theme>>(platform::Theme::light));
    EXPECT_EQ(frame().preferred_color_scheme("svc-gone"), std::nullopt);
}

TEST_F(ThemeTest, ZoomSetsTheChromesZoomAndTheMinimumSize)
{
    auto& main = open_main_window();
    auto chrome = system.sim_webview(CHROME_LABEL);
    apply_ui_zoom(app, system.window(MAIN_WINDOW_LABEL), system.webview(CHROME_LABEL), 1.25);
    loop().run_pending();
    EXPECT_EQ(main.min_inner_size(), (platform::LogicalSize{600, 500}));
    EXPECT_EQ(chrome->zoom(), 1.25);
    // The chrome takes 0.8 as given, while the window's minimum returns to its base size.
    apply_ui_zoom(app, system.window(MAIN_WINDOW_LABEL), system.webview(CHROME_LABEL), 0.8);
    loop().run_pending();
    EXPECT_EQ(main.min_inner_size(), (platform::LogicalSize{480, 400}));
    EXPECT_EQ(chrome->zoom(), 0.8);
}

} // namespace
} // namespace ombrix
