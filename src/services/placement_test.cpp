/*
 * Checks the placement maths with worked numbers and then the placement itself on a simulated
 * window and compositor. The maths tests build a request with stage_request and compare plans,
 * masks and regions exactly. The Placing tests call place_view_now through PlacedView and look at
 * what the simulated layer and view were given, across repeated placements, a lost device and
 * failures.
 */
#include "services/placement.h"

#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ombrix {
namespace {

using platform::RoundedRegion;
using platform::ViewRegion;
using testing::ServicesFixture;

// The underscore keeps the name clear of the NAN macro from <cmath>.
constexpr double NAN_ = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A stage of left 240, top 8, right 8, bottom 8 in a window 1280 × 800 logical pixels wide.
PlacementRequest stage_request(double radius, std::array<double, 4> hole = {}, double zoom = 1)
{
    // The insets add up to the window: 240 + 1032 + 8 = 1280 across and 8 + 784 + 8 = 800 down.
    // The right inset matters because the hole's position is worked out from it.
    PlacementRequest r;
    r.x = 240;
    r.y = 8;
    r.width = 1032;
    r.height = 784;
    r.right = 8;
    r.radius = radius;
    r.hole_right = hole[0];
    r.hole_y = hole[1];
    r.hole_width = hole[2];
    r.hole_height = hole[3];
    r.zoom = zoom;
    r.layout_width = 1032;
    return r;
}

TEST(PlacementMaths, DeviceValuesRoundHalvesAwayFromZeroAndClampTo32Bits)
{
    struct Case {
        double in;
        std::int32_t out;
    };
    // 2.5 going to 3 tells this rounding from halves-to-even, which would give 2. 1e12 is finite
    // but beyond 32 bits, so it checks the clamp apart from infinity.
    const Case cases[] = {
        {2.5, 3},     {-2.5, -3},   {2.4999, 2}, {13.5, 14}, {NAN_, 0}, {INF, std::numeric_limits<std::int32_t>::max()},
        {-INF, std::numeric_limits<std::int32_t>::min()}, {1e12, std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_device(c.in), c.out) << c.in;
}

TEST(PlacementMaths, TheScaleIsTheWindowsAndNeverBelowOne)
{
    struct Case {
        double scale_factor;
        double radius;
        PlacementPlan plan;
    };
    // The plans read scale, x, y, width, height, layout width, corner. The last case has a radius
    // of 0.2, which is 0.4 physical pixels and rounds to no corner.
    const Case cases[] = {
        // 144 DPI.
        {1.5, 12, {1.5, 360, 12, 1548, 1176, 1548, 18}},
        // Below 96 DPI.
        {0.75, 12, {1, 240, 8, 1032, 784, 1032, 12}},
        {NAN_, 8, {1, 240, 8, 1032, 784, 1032, 8}},
        {2, 0.2, {2, 480, 16, 2064, 1568, 2064, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan_placement(stage_request(c.radius), c.scale_factor), c.plan) << c.scale_factor;
}

TEST(PlacementMaths, CornerMasksCoverWhatLiesOutsideTheCircle)
{
    // Worked out by hand from the 16 samples of each pixel: 16, 7 and 1 of them outside the circle.
    const std::vector<std::uint8_t> top_left = {29, 26, 26, 255, 13, 11, 11, 112, 2, 2, 2, 16,
                                                13, 11, 11, 112, 0, 0, 0, 0, 0, 0, 0, 0,
                                                2, 2, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0};
    // With 7 of 16 samples outside, 29, 26 and 255 become 13, 11 and 112; with one outside they
    // become 2, 2 and 16.
    EXPECT_EQ(corner_mask(3, 0, DEFAULT_CORNER_COLOUR), top_left);
    // The other corners are the same mask turned: the bottom-right one reads backwards.
    auto bottom_right = corner_mask(3, 3, DEFAULT_CORNER_COLOUR);
    // Pixels are compared in reverse order but the four bytes within a pixel are not, since a
    // turned mask keeps its byte order.
    for (int p = 0; p < 9; ++p)
        for (int b = 0; b < 4; ++b)
            EXPECT_EQ(bottom_right[(8 - p) * 4 + b], top_left[p * 4 + b]);
    auto top_right = corner_mask(3, 1, DEFAULT_CORNER_COLOUR);
    EXPECT_EQ(top_right[2 * 4 + 3], 255) << "the far corner of the top-right mask is the top-right pixel";
    // The top row of this mask mirrors the top-left one, so its first pixel has the single sample
    // outside.
    EXPECT_EQ(top_right[0 * 4 + 3], 16);
    EXPECT_TRUE(corner_mask(0, 0, DEFAULT_CORNER_COLOUR).empty());
}

TEST(PlacementMaths, TheHoleIsCutFromTheRightEdgeGrownByTheZoom)
{
    // hole [10, 20, 300, 40] laid out on a window 1280 wide: 970 from its right edge.
    std::array<double, 4> hole = {970, 20, 300, 40};
    struct Case {
        double scale;
        double zoom;
        double radius;
        bool corners_usable;
        std::optional<ViewRegion> region;
    };
    // The second case by hand: the left edge is 10 - 2 - 240 = -232 and the right edge is 10 + 300
    // + 2 - 240 + 1 = 73. The top is 20 - 2 - 8 = 10, the bottom is 20 + 40 + 2 - 8 + 1 = 55, and
    // the ellipse is 22 × 2 = 44.
    const Case cases[] = {
        {1.5, 1, 8, true, ViewRegion{{0, 0, 1548, 1176, 0}, RoundedRegion{-346, 17, 108, 81, 33}}},
        {1, 2, 8, true, ViewRegion{{0, 0, 1032, 784, 0}, RoundedRegion{-232, 10, 73, 55, 44}}},
        // Without the corner layer the base region is rounded.
        {1, 1, 8, false, ViewRegion{{0, 0, 1033, 785, 16}, RoundedRegion{-231, 11, 72, 54, 22}}},
    };
    for (const auto& c : cases) {
        auto request = stage_request(c.radius, hole, c.zoom);
        EXPECT_EQ(view_region(request, plan_placement(request, c.scale), c.corners_usable), c.region) << c.scale;
    }
}

TEST(PlacementMaths, WithoutAHoleOnlyFallbackCornersGiveARegion)
{
    struct Case {
        double radius;
        std::array<double, 4> hole;
        bool corners_usable;
        std::optional<ViewRegion> region;
    };
    // With usable corners the masks do the rounding, so no region is expected; without them a
    // radius of 8 gives an ellipse of 16. A radius of 0 needs neither.
    const Case cases[] = {
        {8, {}, true, std::nullopt},
        {8, {}, false, ViewRegion{{0, 0, 1033, 785, 16}, std::nullopt}},
        {0, {}, false, std::nullopt},
        // A hole of no width is none.
        {8, {970, 20, 0, 40}, true, std::nullopt},
        {8, {970, 20, 300, 0}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto request = stage_request(c.radius, c.hole);
        EXPECT_EQ(view_region(request, plan_placement(request, 1), c.corners_usable), c.region) << c.radius;
    }
}

// A view on the stage of the simulated window at scale 1.5, placed by hand.
struct PlacedView {
    PlacedView()
    {
        // 1920 × 1200 physical pixels at scale 1.5 are the 1280 × 800 logical ones that
        // stage_request assumes.
        auto main = f.system.sim_window("main");
        EXPECT_TRUE(main->set_size({1920, 1200}));
        EXPECT_TRUE(f.system.create_webview(*main, {.label = "svc-a", .url = "https://a/"}));
        platform::Monitor monitor = platform::sim::default_sim_monitor();
        monitor.rect = monitor.work_area = {-4000, -4000, 8000, 8000};
        monitor.scale_factor = 1.5;
        f.system.screen().set_monitors({monitor});
    }
    void place(PlacementRequest request)
    {
        // Going straight to place_view_now needs no loop run and keeps the request's own colour,
        // which place_view would replace with the backdrop's.
        auto view = f.system.webview("svc-a");
        place_view_now(f.app, *view, request);
    }
    platform::sim::SimStageCompositor& layer() { return f.system.sim_compositor(); }

    ServicesFixture f;
};

// Each test gets its own app through PlacedView, so the composition record starts out empty.
class Placing : public ::testing::Test, public PlacedView {};

TEST_F(Placing, CornersAreShownAtTheStageCornersAndTakenAwayWithoutARadius)
{
    place(stage_request(12));
    EXPECT_TRUE(layer().corners_shown());
    EXPECT_EQ(layer().corner_size(), 18);
    // The right-hand offset is 360 + 1548 - 18 = 1890 and the lower one 12 + 1176 - 18 = 1170.
    EXPECT_EQ(layer().offsets(), (std::array<platform::PhysicalPosition, 4>{
                                      {{360, 12}, {1890, 12}, {360, 1170}, {1890, 1170}}}));
    EXPECT_EQ(layer().corner(0), corner_mask(18, 0, DEFAULT_CORNER_COLOUR));
    // The bounds come back in logical pixels: 360 / 1.5 = 240.
    EXPECT_EQ(f.system.sim_webview("svc-a")->options().bounds, (platform::LogicalRect{240, 8, 1032, 784}));
    place(stage_request(0));
    EXPECT_FALSE(layer().corners_shown());
    EXPECT_FALSE(layer().region("svc-a")) << "a radius of 0 leaves no rounded region";
    place(stage_request(12));
    EXPECT_TRUE(layer().corners_shown()) << "the next placement with a radius brings the corners back";
}

TEST_F(Placing, OnlyAChangedSizeOrColourRepaintsTheCorners)
{
    place(stage_request(12));
    // Counts are compared before and after, so the test does not depend on how many paintings one
    // round takes.
    int painted = layer().paintings();
    place(stage_request(12));
    EXPECT_EQ(layer().paintings(), painted);
    auto other = stage_request(12);
    other.colour = {250, 0, 0};
    place(other);
    EXPECT_GT(layer().paintings(), painted);
    // The first pixel of the top-left mask lies wholly outside the circle, so its red is at full
    // strength.
    EXPECT_EQ(layer().corner(0)[2], 250) << "red is the third byte";
}

TEST_F(Placing, AZeroWidthHoleRemovesTheRegionALostDeviceIsMadeAgain)
{
    // The layer works here, so the region can come from the hole alone and must go when the hole
    // has no width.
    place(stage_request(12, {970, 20, 300, 40}));
    ASSERT_TRUE(layer().region("svc-a"));
    place(stage_request(12, {970, 20, 0, 40}));
    EXPECT_FALSE(layer().region("svc-a"));
    // A lost device is not a failure: the next placement finds the layer no longer valid, creates
    // it again and ends up painted.
    layer().lose_device();
    place(stage_request(12));
    EXPECT_TRUE(layer().corners_shown());
    EXPECT_EQ(stage_composition(f.app).state, CompositionState::painted);
}

TEST_F(Placing, AfterACompositionFailureEveryPlacementUsesTheRoundedRegion)
{
    struct Case {
        const char* name;
        void (platform::sim::SimStageCompositor::*fail)(std::string);
        const char* line;
    };
    // The two cases stop draw_corners at different steps, creating and painting, which log
    // different lines but must end in the same failed state.
    const Case cases[] = {
        {"making", &platform::sim::SimStageCompositor::fail_creations, "rounded corners unavailable: no device"},
        {"painting", &platform::sim::SimStageCompositor::fail_paintings, "rounded corners: no device"},
    };
    for (const auto& c : cases) {
        // Failure is kept per app, so each case needs a fresh one.
        PlacedView fresh;
        auto& layer = fresh.layer();
        (layer.*c.fail)("no device");
        // The log is shared by the process and may hold lines from other tests, hence the count
        // before and the look at the last line.
        auto before = testing::process_log_lines().size();
        fresh.place(stage_request(12));
        auto lines = testing::process_log_lines();
        ASSERT_GT(lines.size(), before) << c.name;
        EXPECT_NE(lines.back().find(c.line), std::string::npos) << lines.back();
        EXPECT_EQ(stage_composition(fresh.f.app).state, CompositionState::failed) << c.name;
        // The plan's 1548 × 1176 plus one pixel each way, with an ellipse of 2 × 12 × 1.5 = 36.
        EXPECT_EQ(layer.region("svc-a"), (ViewRegion{{0, 0, 1549, 1177, 36}, std::nullopt})) << c.name;
        (layer.*c.fail)("");
        fresh.place(stage_request(12));
        EXPECT_FALSE(layer.corners_shown()) << "failed is final: " << c.name;
        EXPECT_TRUE(layer.region("svc-a")) << c.name;
    }
}

} // namespace
} // namespace ombrix
