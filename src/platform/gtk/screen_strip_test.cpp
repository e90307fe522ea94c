/*
 * Tests reading pixels off the screen and waiting for frames, both with real windows made through
 * system(). The windows are looked up by the label they were created with, and an unknown label
 * must give an empty result. Painting, showing and hiding take effect some time after the call, so
 * the tests poll with run_until before they judge.
 */
#include "desktop_test_support.h"

#include <atomic>
#include <thread>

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
        // Read anew in each round, as the window may still be on its way to the requested
        // position.
        origin = *at;
        auto inside = system().read_screen_strip({origin.x + 10, origin.y + 10}, 13);
        return inside && inside->front() == Rgba{200, 40, 90, 255} && inside->back() == inside->front();
    })) << "origin " << origin.x << "," << origin.y;

    // Across the window's left edge the two ends differ: the root window and the window's colour.
    auto across = system().read_screen_strip({origin.x - 6, origin.y + 10}, 13);
    // Thirteen pixels from x - 6 reach to x + 6: six lie left of the window and seven inside it.
    ASSERT_TRUE(across);
    EXPECT_NE(across->front(), across->back());
    EXPECT_EQ(across->back(), (Rgba{200, 40, 90, 255}));
    EXPECT_FALSE(system().client_origin("no-such-window"));
    (void)window->destroy();
}

TEST_F(ScreenStripTest, FramesComeWhileTheWindowIsShownAndTheWaitGivesUpWhenItIsNot)
{
    WindowOptions options{.label = "frames", .title = "Fixture", .inner_size = {300, 200}};
    auto made = system().create_window(options);
    ASSERT_TRUE(made.has_value());
    auto window = *made;
    auto pacer = system().frame_pacer("frames");
    ASSERT_TRUE(pacer);
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(run_until([&] { return window->is_visible().value_or(false); }));
    // The pacer waits off the main thread; this thread runs the loop meanwhile.
    auto waits = [&] {
        // 0 waiting, 1 a frame came, 2 none came.
        std::atomic<int> answer{0};
        std::thread waiter([&] { answer = pacer->wait_frame() ? 1 : 2; });
        EXPECT_TRUE(run_until([&] { return answer.load() != 0; }));
        // The thread uses `answer` and `pacer` by reference, so it must have ended before this
        // scope does.
        waiter.join();
        return answer.load() == 1;
    };
    // Tried repeatedly, since a first wait may give up before the window has its first frame.
    EXPECT_TRUE(run_until([&] { return waits(); })) << "a shown window has frames";
    ASSERT_TRUE(window->hide());
    // A failed query counts as still visible here, so only a definite "not visible" ends the wait.
    ASSERT_TRUE(run_until([&] { return !window->is_visible().value_or(true); }));
    EXPECT_FALSE(waits()) << "a hidden one has none";
    EXPECT_FALSE(system().frame_pacer("no-such-window"));
    pacer.reset();
    (void)window->destroy();
}

} // namespace
} // namespace ombrix::platform::gtk
