#include "desktop_test_support.h"

namespace ombrix::platform::gtk {
namespace {

using testing::run_until;

class ScreenStripTest : public testing::DesktopTest {};

TEST_F(ScreenStripTest, TheStripReadsWhatAShownWindowPaintsFromItsClientOrigin)
{
    WindowOptions options{.label = "strip", .title = "Fixture", .inner_size = {400, 300}};
    auto made = system().create_window(options);
    ASSERT_TRUE(made.has_value());
    auto window = *made;
    ASSERT_TRUE(window->set_background_color({200, 40, 90, 255}));
    ASSERT_TRUE(window->set_position({100, 60}));
    ASSERT_TRUE(window->show());
    PhysicalPosition origin;
    ASSERT_TRUE(run_until([&] {
        auto at = system().client_origin("strip");
        if (!at)
            return false;
        origin = *at;
        auto inside = system().read_screen_strip({origin.x + 10, origin.y + 10}, 13);
        return inside && inside->front() == Rgba{200, 40, 90, 255} && inside->back() == inside->front();
    })) << "origin " << origin.x << "," << origin.y;

    // Across the window's left edge the two ends differ: the root window and the window's colour.
    auto across = system().read_screen_strip({origin.x - 6, origin.y + 10}, 13);
    ASSERT_TRUE(across);
    EXPECT_NE(across->front(), across->back());
    EXPECT_EQ(across->back(), (Rgba{200, 40, 90, 255}));
    EXPECT_FALSE(system().client_origin("no-such-window"));
    (void)window->destroy();
}

} // namespace
} // namespace ombrix::platform::gtk
