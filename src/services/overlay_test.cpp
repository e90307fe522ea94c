/*
 * Tests how a cover over the stage hides the shown service view and what picture it answers with,
 * on a simulated system and clock. Each stage test starts with one view shown, runs its calls as
 * jobs on separate threads, and lets the test thread play the main loop and move time forward. The
 * moment the view disappears is noted along the way, so delays can be compared in exact simulated
 * milliseconds. Shared state is read under its lock, because jobs run beside the loop.
 */
#include "services/overlay.h"

#include "services/placement.h"
#include "services/services_test_fixture.h"
#include "services/stage_layout.h"
#include "services/wake.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;
using Instant = platform::Clock::Instant;

// Service "a" shown on the stage of a window 1280 × 800; "b" settled beside it.
struct CoveredStage {
    CoveredStage() : f(state_with_services({"a", "b"}))
    {
        auto main = f.system.sim_window("main");
        // EXPECT rather than ASSERT: ASSERT returns from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(main->set_size({1280, 800}));
        for (const std::string id : {"a", "b"}) {
            EXPECT_TRUE(f.system.create_webview(*main, {.label = "svc-" + id,
                                                        .url = "https://x/",
                                                        .background = {200, 100, 50, 255},
                                                        .visible = false}));
            f.with_record(id, [](ServiceRuntime& r) {
                r.status = ViewState::ready;
                r.settled = true;
                r.shown_state = 0;
            });
        }
        f.shared->state.active_service = "a";
        set_stage_layout(f.app, {240, 8, 8, 8, 8, {}}, std::nullopt);
        f.system.sim_loop().run_pending();
        EXPECT_TRUE(view("a")->visible());
        // Taken only after the layout's tasks have run, so that hidden_after_ms counts from a
        // finished stage.
        start = f.system.clock().monotonic();
    }

    // Runs the jobs on threads of their own while this thread runs the main loop, moving the clock on by 1 ms
    // whenever every other thread sleeps, until all are done; notes when "a" leaves the stage.
    void drive(std::vector<std::function<void()>> jobs)
    {
        std::atomic<std::size_t> done{0};
        std::vector<std::thread> threads;
        for (auto& job : jobs)
            threads.emplace_back([&, job] {
                job();
                // Counted only once the job has returned, so the loop below goes on serving the
                // main thread while a job still waits for it.
                ++done;
            });
        auto& loop = f.system.sim_loop();
        auto& clock = f.system.sim_clock();
        // The limit is in real time: a thread that never sleeps holds the simulated clock still,
        // and a limit in simulated time would then never come.
        auto give_up = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < give_up) {
            if (loop.run_pending() > 0) {
                clock.note_activity();
                // Only the first disappearance counts. The clock is moved on further down, so the
                // time read here is the one at which the task ran.
                if (!hidden_at && !view("a")->visible())
                    hidden_at = clock.monotonic();
            }
            // Every thread that could still act at the present time: the background ones plus the
            // unfinished jobs. Two jobs with one done, and one background thread, give 2.
            auto others = static_cast<std::size_t>(background_threads_running()) + (jobs.size() - done);
            bool quiet = clock.settled({}, others) && loop.pending() == 0;
            // Checked before the clock moves, so a finished run adds no extra millisecond.
            if (done == jobs.size() && background_threads_running() == 0 && loop.pending() == 0)
                break;
            if (quiet)
                clock.advance(1ms);
            else
                std::this_thread::yield();
        }
        // The threads hold a reference to done, so they must end before this function returns.
        for (auto& t : threads)
            t.join();
        loop.run_pending();
    }
    std::shared_ptr<platform::sim::SimWebView> view(const std::string& id) { return f.system.sim_webview("svc-" + id); }
    std::optional<double> hidden_after_ms() const
    {
        if (!hidden_at)
            return std::nullopt;
        return std::chrono::duration<double, std::milli>(*hidden_at - start).count();
    }
    std::uint64_t generation()
    {
        auto guard = f.shared->lock();
        return f.shared->overlay_generation;
    }
    bool covered()
    {
        auto guard = f.shared->lock();
        return f.shared->overlay_covered;
    }
    int snapshots(const std::string& id)
    {
        auto all = f.system.web_engine().calls_of("svc-" + id);
        return static_cast<int>(std::ranges::count_if(all, [](const auto& c) { return c.call == "snapshot"; }));
    }
    // The screen reads the same everywhere until `paint`, after which the chrome's paint shows at the far
    // end of every strip.
    void screen_painted_at(std::optional<std::chrono::milliseconds> paint)
    {
        auto& clock = f.system.sim_clock();
        // Copied into the reader, so a paint of 30 ms shows from 30 ms after the stage was ready,
        // whenever the screen is read.
        Instant from = start;
        f.system.set_screen_pixels([&clock, from, paint](platform::PhysicalPosition at) {
            bool painted = paint && clock.monotonic() >= from + *paint;
            // The chrome's paint is a gradient: the two ends of a strip differ.
            return platform::Rgba{static_cast<std::uint8_t>(painted ? at.x & 0xFF : 10), 10, 10, 255};
        });
    }

    ServicesFixture f;
    Instant start;
    // Empty until the view is first seen hidden, and kept from one drive to the next, so a second
    // measurement needs a new stage.
    std::optional<Instant> hidden_at;
};

class Overlay : public ::testing::Test, public CoveredStage {};

TEST_F(Overlay, ACoverWithBackdropAnswersABlurredPictureAndKeepsTheViewUntilItIsPainted)
{
    std::optional<OverlayShot> shot;
    drive({[&] { shot = capture_overlay(f.app, true, true); },
           [&] {
               f.system.sim_clock().sleep_for(50ms);
               // By 50 ms the cover has its generation, so the number read here is the cover's
               // own; an older one would be ignored, as the next test shows.
               backdrop_painted(f.app, generation());
           }});
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->gen, generation());
    auto json = overlay_shot_json(*shot);
    EXPECT_TRUE(json.starts_with(R"({"image":"data:image/bmp;base64,Qk)")) << json.substr(0, 60);
    EXPECT_TRUE(json.ends_with(fmt::format(R"(","blurred":true,"gen":{}}})", shot->gen))) << json.substr(json.size() - 40);
    EXPECT_EQ(hidden_after_ms(), 90) << "painted at 50 ms, the view goes 40 ms later";
    EXPECT_TRUE(covered());
}

TEST_F(Overlay, TheKeptViewGoesAtTheFirstOfProbeAndFallback)
{
    struct Case {
        const char* name;
        bool screen;
        std::optional<std::chrono::milliseconds> paint;
        // backdrop_painted with the generation before the cover's, at 50 ms.
        bool old_painted;
        double hidden;
    };
    // A paint seen by the probe at 30 ms hides the view at once, without the 40 ms that follow
    // backdrop_painted in the test above. With no usable sign the view stays until 250 ms, and a
    // report for an old generation is no sign.
    const Case cases[] = {
        {"the probe sees the paint", true, 30ms, false, 30},
        {"nothing paints", true, std::nullopt, false, 250},
        {"an old generation is painted", false, std::nullopt, true, 250},
        {"the screen cannot be read", false, std::nullopt, false, 250},
    };
    for (const auto& c : cases) {
        // Each row needs a stage of its own, since start and hidden_at hold one measurement; the
        // fixture's stage stays idle here.
        CoveredStage s;
        if (c.screen)
            s.screen_painted_at(c.paint);
        std::uint64_t before = s.generation();
        std::optional<OverlayShot> shot;
        s.drive({[&] { shot = capture_overlay(s.f.app, true, true); },
                 [&] {
                     s.f.system.sim_clock().sleep_for(50ms);
                     if (c.old_painted)
                         backdrop_painted(s.f.app, before);
                 }});
        ASSERT_TRUE(shot) << c.name;
        EXPECT_EQ(s.hidden_after_ms(), c.hidden) << c.name;
    }
}

TEST_F(Overlay, CoversWithoutAPictureHideTheViewAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(CoveredStage&)> before;
        bool backdrop;
    };
    const Case cases[] = {
        {"no backdrop asked", [](CoveredStage&) {}, false},
        {"no view to picture", [](CoveredStage& s) { s.f.system.web_engine().set_feature(platform::WebViewFeature::snapshot, false); }, true},
    };
    for (const auto& c : cases) {
        CoveredStage s;
        c.before(s);
        // Starts with a value, so finding none afterwards proves that the call answered so, not
        // that it never ran.
        std::optional<OverlayShot> shot{OverlayShot{}};
        s.drive({[&] { shot = capture_overlay(s.f.app, true, c.backdrop); }});
        EXPECT_FALSE(shot) << c.name;
        EXPECT_EQ(s.hidden_after_ms(), 0) << c.name;
        EXPECT_TRUE(s.covered()) << c.name;
    }
}

TEST_F(Overlay, ARepeatedCoverWhileKeptCancelsOnlyWithoutBackdrop)
{
    std::optional<OverlayShot> first, again, plain;
    std::uint64_t after_again = 0;
    drive({[&] { first = capture_overlay(f.app, true, true); },
           [&] {
               // The covers come at 0, 10 and 20 ms. The last asks for no backdrop and so hides
               // the view there and then, well before the 250 ms fallback.
               f.system.sim_clock().sleep_for(10ms);
               again = capture_overlay(f.app, true, true);
               after_again = generation();
               f.system.sim_clock().sleep_for(10ms);
               plain = capture_overlay(f.app, true, false);
           }});
    ASSERT_TRUE(first);
    EXPECT_FALSE(again);
    EXPECT_EQ(after_again, first->gen) << "a second cover with backdrop changes nothing";
    EXPECT_FALSE(plain);
    EXPECT_EQ(generation(), first->gen + 1);
    EXPECT_EQ(hidden_after_ms(), 20);
}

TEST_F(Overlay, LiftingTheCoverShowsTheViewAgainUnlessLocked)
{
    drive({[&] { (void)capture_overlay(f.app, true, false); }});
    ASSERT_FALSE(view("a")->visible());
    auto gen = generation();
    drive({[&] { (void)capture_overlay(f.app, false, false); }});
    EXPECT_TRUE(view("a")->visible());
    EXPECT_TRUE(view("a")->focused());
    EXPECT_EQ(generation(), gen + 1);

    drive({[&] { (void)capture_overlay(f.app, true, false); }});
    {
        // Locked while covered: the lift must then leave both the cover and the hidden view as
        // they are.
        auto guard = f.shared->lock();
        f.shared->locked = true;
    }
    drive({[&] { (void)capture_overlay(f.app, false, false); }});
    EXPECT_TRUE(covered());
    EXPECT_FALSE(view("a")->visible());
}

TEST_F(Overlay, AnEarlySnapshotIsUsedOnlyWhenFreshAndOfTheSameService)
{
    struct Case {
        const char* service;
        std::chrono::milliseconds age;
        int pictures_of_a;
    };
    // A picture 500 ms old is reused, so "a" is taken once; at 1500 ms it is stale and taken
    // again, which makes two. An early picture of "b" is no use for "a", whose one snapshot then
    // comes from the cover itself.
    const Case cases[] = {
        {"a", 500ms, 1},
        {"a", 1500ms, 2},
        {"b", 500ms, 1},
    };
    for (const auto& c : cases) {
        CoveredStage s;
        std::optional<OverlayShot> shot;
        s.drive({[&] {
            start_early_snapshot(s.f.app, c.service);
            s.f.system.sim_clock().sleep_for(c.age);
            shot = capture_overlay(s.f.app, true, true);
        }});
        EXPECT_TRUE(shot) << c.service << " " << c.age.count();
        EXPECT_EQ(s.snapshots("a"), c.pictures_of_a) << c.service << " " << c.age.count();
    }
}

TEST_F(Overlay, TheBackdropColourRecoloursTheWindowAndTheCornersOnce)
{
    drive({[&] { set_backdrop(f.app, {25, 25, 28}); }});
    auto main = f.system.sim_window("main");
    EXPECT_EQ(main->background(), (platform::Rgba{25, 25, 28, 255}));
    EXPECT_EQ(f.system.sim_compositor().corner(0)[0], 28) << "the stage was placed again in the new colour";
    // A marker colour: a second recolouring would overwrite it.
    ASSERT_TRUE(main->set_background_color({1, 1, 1, 255}));
    drive({[&] { set_backdrop(f.app, {25, 25, 28}); }});
    EXPECT_EQ(main->background(), (platform::Rgba{1, 1, 1, 255})) << "the same colour changes nothing";
}

TEST(PaintAnchor, ASmallClientAreaHasNoAnchor)
{
    struct Case {
        std::int32_t w, h;
        double scale;
        std::optional<PaintAnchor> anchor;
    };
    // Width and height are judged apart: 199 fails beside a height of 400, and 99 beside a width
    // of 400. The anchor lies 2 scaled pixels right of the middle and 4 above the bottom edge: at
    // 1.5 that is 100 + 960 + 3 and 50 + 1200 − 6. A scale of 0.5 gives the same as 1.
    const Case cases[] = {
        {150, 80, 1, std::nullopt},
        {199, 400, 1, std::nullopt},
        {400, 99, 1, std::nullopt},
        {1280, 800, 1, PaintAnchor{100 + 640 + 2, 50 + 796, 1}},
        {1920, 1200, 1.5, PaintAnchor{100 + 960 + 3, 50 + 1194, 2}},
        {1280, 800, 0.5, PaintAnchor{100 + 640 + 2, 50 + 796, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(anchor_for(100, 50, c.w, c.h, c.scale), c.anchor) << c.w << "x" << c.h;
}

} // namespace
} // namespace ombrix
