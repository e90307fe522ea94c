/*
 * Tests the slide's curve and records as plain functions, then whole slides against a simulated
 * window, display and clock. SlideStage::drive is the centre: it plays the main thread, runs the
 * layouts on other threads and moves the clock on only when all of them wait, so frame times come
 * out exact. After each round of main loop work that placed view "a" it keeps the time and the
 * placed stage, and the tests compare these frames with the curve. The page messages and the
 * view's final bounds are checked as well.
 */
#include "services/stage_slide.h"

#include "services/services_test_fixture.h"
#include "services/stage_layout.h"
#include "services/wake.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;
using Instant = platform::Clock::Instant;

// What a placement of the slide put on the stage, and when.
struct Frame {
    Instant at;
    StageInsets placed;
};

// Service "a" on the stage of a window 1280 × 800 whose display refreshes every 16 ms; "b" settled beside it.
struct SlideStage {
    SlideStage() : f(state_with_services({"a", "b"}))
    {
        auto main = f.system.sim_window("main");
        EXPECT_TRUE(main->set_size({1280, 800}));
        f.system.set_frame_interval(16ms);
        f.shared->state.settings.ui_zoom = 1;
        for (const std::string id : {"a", "b"}) {
            EXPECT_TRUE(f.system.create_webview(*main, {.label = "svc-" + id, .url = "https://x/", .visible = false}));
            f.with_record(id, [](ServiceRuntime& r) {
                r.status = ViewState::ready;
                r.settled = true;
                r.shown_state = 0;
            });
        }
        f.shared->state.active_service = "a";
        // Gives the later slides a start: insets 64 and 8 on a width of 1280, so a stage 1208
        // wide. Having no cut-out, the call does not ask the main thread for the width; that would
        // wait on the very thread making the call.
        set_stage_layout(f.app, {64, 8, 8, 8, 8, {}}, std::nullopt);
        // Runs what the layout left on the loop, so that "a" is on show; set_stage_layout slides
        // only a view whose shown state is 1.
        f.system.sim_loop().run_pending();
    }

    // Runs the jobs on threads of their own while this thread runs the main loop and moves the clock on by
    // 1 ms whenever every other thread sleeps on it, until all of them are done. Each placement of "a"
    // is recorded with the placed stage of its moment.
    void drive(std::vector<std::function<void()>> jobs)
    {
        std::atomic<std::size_t> done{0};
        std::vector<std::thread> threads;
        for (auto& job : jobs)
            threads.emplace_back([&, job] {
                job();
                ++done;
            });
        auto& loop = f.system.sim_loop();
        auto& clock = f.system.sim_clock();
        // Real time, because the simulated clock stands still unless this loop moves it.
        auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            if (loop.run_pending() > 0) {
                clock.note_activity();
                auto placed = placements("a");
                // The count is compared, not the calls, so several placements in one round make a
                // single frame.
                if (placed > m_seen) {
                    m_seen = placed;
                    auto guard = f.shared->lock();
                    frames.push_back({clock.monotonic(), f.shared->placed_stage});
                }
            }
            // How many threads must be waiting before time may pass: running background threads
            // plus unfinished jobs. Once a job has returned and left a slide running, that is 1 +
            // 0.
            auto others = static_cast<std::size_t>(background_threads_running()) + (jobs.size() - done);
            bool quiet = clock.settled({}, others) && loop.pending() == 0;
            // A job returns before the slide it started is over, and that slide can leave tasks on
            // the loop, so all three must be finished.
            if (done == jobs.size() && background_threads_running() == 0 && loop.pending() == 0)
                break;
            // Moving on while a thread still works would make the frame times depend on
            // scheduling.
            if (quiet)
                clock.advance(1ms);
            else
                std::this_thread::yield();
        }
        for (auto& t : threads)
            t.join();
        loop.run_pending();
    }
    void layout_now(LayoutRequest request, std::optional<std::uint32_t> ms)
    {
        // set_stage_layout may wait for the main loop, so it has to run off this thread, which
        // drives that loop.
        drive({[&, request, ms] { set_stage_layout(f.app, request, ms); }});
    }
    std::size_t placements(const std::string& id)
    {
        // Counts every call since the view was created; callers compare two counts.
        auto all = f.system.web_engine().calls_of("svc-" + id);
        return static_cast<std::size_t>(std::ranges::count_if(all, [](const auto& c) { return c.call == "set_bounds"; }));
    }
    std::vector<std::string> slide_messages()
    {
        std::vector<std::string> out;
        // Messages pile up over the life of the view, and start_recording does not clear them.
        for (const auto& m : f.system.sim_webview("svc-a")->page_messages())
            if (m.find("__ombrixSlide") != std::string::npos)
                out.push_back(m);
        return out;
    }
    StageInsets placed()
    {
        auto guard = f.shared->lock();
        return f.shared->placed_stage;
    }
    void start_recording()
    {
        frames.clear();
        // Placements made before this point must not show up as a frame.
        m_seen = placements("a");
    }

    ServicesFixture f;
    std::vector<Frame> frames;
    std::size_t m_seen = 0;
};

// SlideStage is a class of its own so that a test can also build a fresh one for each of its
// cases.
class Slide : public ::testing::Test, public SlideStage {};

double ms_between(Instant a, Instant b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// An independent reading of the curve: Newton's method on x(t) = p, then y(t).
double eased_by_newton(double p)
{
    // Starts at t = p, which is close enough for this curve, and keeps t within 0..1. The loop
    // stops where the slope is almost 0, as the division would blow up there.
    double t = p;
    for (int i = 0; i < 50; ++i) {
        double x = 3 * (1 - t) * (1 - t) * t * 0.2 + t * t * t;
        double dx = 0.6 * (1 - t) * (1 - t) - 1.2 * t * (1 - t) + 3 * t * t;
        if (std::abs(dx) < 1e-12)
            break;
        t = std::clamp(t - (x - p) / dx, 0.0, 1.0);
    }
    return 3 * (1 - t) * t * t + t * t * t;
}

TEST(SlideCurve, EaseLayoutMatchesAnIndependentSolver)
{
    for (double p : {0.0, 0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99, 1.0})
        EXPECT_NEAR(ease_layout(p), eased_by_newton(p), 1e-7) << p;
    EXPECT_GT(ease_layout(0.1), 0.1) << "the curve starts fast";
}

TEST(SlideCurve, LerpMovesTheCutOutOnlyWhenBothEndsHaveOne)
{
    StageInsets a{10, 20, 30, 40, 8, 100, 5, 50, 10, 1};
    StageInsets b{110, 40, 50, 60, 16, 300, 9, 70, 12, 2};
    // Left goes from 10 to 110, so halfway is 60, and the cut-out's right distance from 100 to 300
    // gives 200. The cut-out's y, width and height and the zoom are the target's at once.
    StageInsets half = lerp_stage(a, b, 0.5);
    EXPECT_EQ(half, (StageInsets{60, 30, 40, 50, 12, 200, 9, 70, 12, 2}));
    StageInsets none = a;
    none.hole_width = 0;
    EXPECT_EQ(lerp_stage(none, b, 0.5).hole_right, 300);
}

TEST(StageRecord, TheCutOutIsKeptFromTheRightEdge)
{
    // Values that occur in no request, so a kept cut-out can be told from a computed one.
    StageInsets previous{0, 0, 0, 0, 0, 55, 6, 77, 8, 1};
    struct Case {
        std::array<double, 4> hole;
        std::optional<double> width;
        std::array<double, 4> kept;
    };
    // 1280 - 10 - 300 = 970, while 1280 - 1200 - 300 = -220 is raised to 0. A width below 1 is
    // treated like an unknown one.
    const Case cases[] = {
        {{10, 20, 300, 40}, 1280, {970, 20, 300, 40}},
        {{1200, 20, 300, 40}, 1280, {0, 20, 300, 40}},
        // The window cannot tell its width: the previous cut-out stays.
        {{10, 20, 300, 40}, std::nullopt, {55, 6, 77, 8}},
        {{10, 20, 300, 40}, 0.5, {55, 6, 77, 8}},
    };
    for (const auto& c : cases) {
        auto record = stage_record({240, 8, 8, 8, 8, c.hole}, c.width, previous, 1.25);
        EXPECT_EQ((std::array<double, 4>{record.hole_right, record.hole_y, record.hole_width, record.hole_height}),
                  c.kept);
        EXPECT_EQ(record.zoom, 1.25);
    }
}

TEST_F(Slide, AWideningSidebarSlidesInsetsAfter14msAndTheCutOutAfter21ms)
{
    // Sets a start with a cut-out: 1280 - 1080 - 100 = 100 from the right edge. The slide's target
    // is 1280 - 880 - 100 = 300.
    layout_now({64, 8, 8, 8, 8, {1080, 20, 100, 40}}, std::nullopt);
    ASSERT_EQ(placed().hole_right, 100);
    start_recording();
    layout_now({240, 8, 8, 8, 8, {880, 20, 100, 40}}, 240);

    // The widths are 1280 - 64 - 8 = 1208 and 1280 - 240 - 8 = 1032. The page delay is 18 as the
    // stage narrows, and the offsets are (8 - 240) / 2 = -116 and (8 - 64) / 2 = -28.
    ASSERT_EQ(slide_messages(), std::vector<std::string>{R"({"ombrix":"__ombrixSlide","args":[1208,1032,240,18,-116,-28]})"});
    ASSERT_GE(frames.size(), 4U);
    EXPECT_EQ(frames[0].placed.left, 64) << "the first frame is the start record";
    EXPECT_EQ(frames[0].placed.hole_right, 100);
    // The clocks start at the vertical blank after the first frame.
    Instant blank = frames[1].at;
    for (const auto& frame : frames) {
        // Same rule as the slide's own progress: 0 until the delay is over, then a share of 240
        // ms, at most 1.
        double inset = std::clamp(ms_between(blank + 14ms, frame.at) / 240, 0.0, 1.0);
        double cut = std::clamp(ms_between(blank + 21ms, frame.at) / 240, 0.0, 1.0);
        EXPECT_DOUBLE_EQ(frame.placed.left, 64 + 176 * ease_layout(inset)) << ms_between(blank, frame.at);
        EXPECT_DOUBLE_EQ(frame.placed.hole_right, 100 + 200 * ease_layout(cut)) << ms_between(blank, frame.at);
    }
    EXPECT_EQ(frames.back().placed, placed());
    EXPECT_EQ(placed().left, 240);
    EXPECT_EQ(placed().hole_right, 300);
    // The view itself has arrived, not just the record: 1280 - 240 - 8 wide and 800 - 8 - 8 high.
    EXPECT_EQ(f.system.sim_webview("svc-a")->options().bounds, (platform::LogicalRect{240, 8, 1032, 784}));
}

TEST_F(Slide, AChangeOfTopOnlySlidesWithoutTellingThePage)
{
    start_recording();
    // The side insets keep their values, so neither the page's width nor its offset changes.
    layout_now({64, 40, 8, 8, 8, {}}, 240);
    EXPECT_TRUE(slide_messages().empty());
    ASSERT_GE(frames.size(), 3U);
    Instant blank = frames[1].at;
    EXPECT_DOUBLE_EQ(frames[2].placed.top, 8 + 32 * ease_layout(ms_between(blank, frames[2].at) / 240))
        << "a stage that does not narrow moves at the first blank";
    EXPECT_EQ(placed().top, 40);
}

TEST_F(Slide, ALongAnimationLastsOneSecondAndTheSameRecordDoesNotSlide)
{
    start_recording();
    layout_now({240, 8, 8, 8, 8, {}}, 5000);
    ASSERT_EQ(slide_messages().size(), 1U);
    EXPECT_NE(slide_messages()[0].find(",1000,18,"), std::string::npos) << slide_messages()[0];
    ASSERT_GE(frames.size(), 2U);
    // The insets finish 1014 ms after the blank and the cut-out's clock, which runs even without a
    // cut-out, after 1021. Refreshes fall on multiples of 16, so the last frame comes at 1024,
    // inside the bounds below.
    double lasted = ms_between(frames[1].at, frames.back().at);
    EXPECT_GE(lasted, 1014);
    EXPECT_LT(lasted, 1014 + 16);
    start_recording();
    // The placed stage already equals this record, so set_stage_layout takes the direct way and no
    // second message is sent.
    layout_now({240, 8, 8, 8, 8, {}}, 240);
    EXPECT_EQ(slide_messages().size(), 1U);
    EXPECT_EQ(frames.size(), 1U) << "placed once, at once";
}

TEST_F(Slide, ASecondLayoutTakesOverFromTheIntermediateRecord)
{
    start_recording();
    StageInsets at_second;
    drive({[&] { set_stage_layout(f.app, {240, 8, 8, 8, 8, {}}, 240); },
           [&] {
               // Simulated time: the second layout arrives while the first slide, which takes more
               // than 240 ms, is under way.
               f.system.sim_clock().sleep_for(100ms);
               // Read just before the layout, which takes this same record as the start of its
               // slide.
               at_second = placed();
               set_stage_layout(f.app, {64, 8, 8, 8, 8, {}}, 240);
           }});
    ASSERT_GT(at_second.left, 64);
    ASSERT_LT(at_second.left, 240);
    auto messages = slide_messages();
    ASSERT_EQ(messages.size(), 2U);
    // The second slide starts at the interrupted width and offset. It widens the stage, so the
    // page delay is 4 instead of 18.
    EXPECT_EQ(messages[1], fmt::format(R"({{"ombrix":"__ombrixSlide","args":[{},1208,240,4,-28,{}]}})",
                                       1280 - at_second.left - 8, (8 - at_second.left) / 2));
    // Once the second slide has begun no frame goes back towards the first target.
    auto second = std::ranges::find_if(frames, [&](const Frame& fr) { return fr.placed == at_second; });
    ASSERT_NE(second, frames.end());
    // From the intermediate record the left inset may only fall to 64; a late frame of the first
    // slide would raise it again.
    for (auto it = second + 1; it != frames.end(); ++it)
        EXPECT_LE(it->placed.left, (it - 1)->placed.left);
    EXPECT_EQ(placed().left, 64);
    EXPECT_EQ(f.system.sim_webview("svc-a")->options().bounds.x, 64);
}

TEST_F(Slide, SwitchingOrMinimisingMidSlideEndsAtTheTarget)
{
    struct Case {
        const char* name;
        std::function<void(SlideStage&)> interrupt;
    };
    const Case cases[] = {
        {"switching",
         [](SlideStage& s) {
             {
                 // The lock covers the change alone and is released before the switch is carried
                 // out.
                 auto guard = s.f.shared->lock();
                 s.f.shared->state.active_service = "b";
             }
             show_active_service(s.f.app, false);
         }},
        {"minimising", [](SlideStage& s) {
             (void)on_main(s.f.app, [&s] { (void)s.f.system.sim_window("main")->set_size({0, 0}); });
         }},
    };
    for (const auto& c : cases) {
        // A new stage each time, since a case leaves another service active or the window without
        // a size.
        SlideStage fresh;
        fresh.start_recording();
        fresh.drive({[&] { set_stage_layout(fresh.f.app, {240, 8, 8, 8, 8, {}}, 240); },
                     [&] {
                         // 60 ms lands inside the 240 ms slide.
                         fresh.f.system.sim_clock().sleep_for(60ms);
                         c.interrupt(fresh);
                     }});
        // The two cases reach the target by different ways: switching through the shown state
        // check in the frame loop, minimising through the size check and place_at_target.
        EXPECT_EQ(fresh.placed().left, 240) << c.name;
        ASSERT_FALSE(fresh.frames.empty()) << c.name;
        // The last placement of "a" lies short of 240, so the record jumped to its end and the
        // slide was not played out.
        EXPECT_LT(fresh.frames.back().placed.left, 240) << c.name << ": the slide stopped short of its end";
    }
}

} // namespace
} // namespace ombrix
