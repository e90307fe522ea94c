/*
 * Checks the pacing and merging of address reports on a record set to a known view generation. The
 * fixture hands reports straight to track_address with times relative to t0, so no test waits a
 * real second; the delayed send is called directly, and its output is read from the statuses that
 * the fixture collects.
 */
#include "services/address_tracking.h"

#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;

constexpr std::uint32_t GEN = 3;

struct Tracking : ServicesFixture {
    Tracking() : ServicesFixture(state_with_services({"a"}))
    {
        // The record gets a generation that reports can match or miss, and a default pill state as
        // the one already sent, against which a later history change shows up as update_pill.
        with_record("a", [](ServiceRuntime& r) {
            r.status = ViewState::ready;
            r.sleep_generation = GEN;
            r.pill_state_sent = PillPushed{};
        });
    }
    // Takes the state lock itself, as track_address expects its caller to hold it.
    AddressStep report(AddressReport r, platform::Clock::Duration at, std::uint32_t generation = GEN)
    {
        auto guard = shared->lock();
        return track_address(*shared, "a", generation, r, t0 + at);
    }
    // Returns a copy, so a test can look at the record after the lock is gone.
    ServiceRuntime record()
    {
        auto guard = shared->lock();
        return shared->runtimes.at("a");
    }
    // Both history flags are false and audio is left out, so on a fresh record only the address
    // differs and the report takes the paced path.
    static AddressReport to(std::string url) { return {std::move(url), false, false, std::nullopt}; }

    platform::Clock::Instant t0 = system.clock().monotonic();
};

TEST(TrackAddress, FiveQuickAddressChangesSendTheFirstAtOnceAndLeaveOneDelayedSend)
{
    Tracking f;
    std::vector<std::pair<bool, bool>> steps; // (sent now, delayed send queued)
    for (int i = 0; i < 5; ++i) {
        auto step = f.report(Tracking::to("https://a.example.com/" + std::to_string(i)), i * 100ms);
        steps.emplace_back(step.change.has_value(), step.delayed);
    }
    // The change at 0 ms is sent, the one at 100 ms queues the timer, and those at 200, 300 and
    // 400 ms find the pending mark set and do neither.
    EXPECT_EQ(steps, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {false, false},
                                                         {false, false}, {false, false}}));
    auto r = f.record();
    EXPECT_EQ(r.url, "https://a.example.com/4");
    EXPECT_TRUE(r.address_emit_pending);
    // A second after the first, the next change goes at once again.
    auto later = f.report(Tracking::to("https://a.example.com/5"), 1000ms);
    EXPECT_TRUE(later.change.has_value());
}

TEST(TrackAddress, HistoryAndAudioChangesGoAtOnceAndAskForTheToolbarWhenHistoryMoved)
{
    Tracking f;
    auto first = f.report(Tracking::to("https://a.example.com/1"), 0ms);
    ASSERT_TRUE(first.change);
    EXPECT_FALSE(first.change->update_pill);
    auto back = f.report({"https://a.example.com/0", false, true, std::nullopt}, 100ms);
    ASSERT_TRUE(back.change) << "within the second, but the history moved";
    EXPECT_TRUE(back.change->update_pill);
    EXPECT_NE(back.change->text.find(R"("canForward":true)"), std::string::npos);
    auto audio = f.report({std::nullopt, std::nullopt, std::nullopt, true}, 200ms);
    ASSERT_TRUE(audio.change);
    EXPECT_FALSE(audio.change->update_pill);
    // The time is that of the audio report, not of the history change 100 ms earlier.
    EXPECT_EQ(f.record().audio_changed_time, f.t0 + 200ms);
    EXPECT_EQ(f.record().url, "https://a.example.com/0") << "an audio report keeps the address";
    auto same = f.report({"https://a.example.com/0", false, true, true}, 5s);
    EXPECT_FALSE(same.change) << "nothing changed";
}

TEST(TrackAddress, APageWithoutAnAddressKeepsTheOneItWasOnAndSaysSoOnce)
{
    Tracking f;
    ASSERT_TRUE(f.report(Tracking::to("https://a.example.com/in"), 0ms).change);
    // The order matters: about:blank comes first and sets the mark, so the three after it must not
    // log.
    for (std::string blank : {"about:blank", "", "data:text/html,x", "  "}) {
        auto step = f.report({blank, true, false, std::nullopt}, 2s);
        EXPECT_EQ(f.record().url, "https://a.example.com/in") << blank;
        EXPECT_EQ(step.log_no_address, blank == "about:blank") << blank;
    }
}

TEST(TrackAddress, AddressesAreCleanedAndAnOldViewsReportsChangeNothing)
{
    Tracking f;
    EXPECT_FALSE(f.report(Tracking::to("https://a.example.com/old"), 0ms, GEN - 1).change);
    EXPECT_EQ(f.record().url, "");
    // The address holds a right-to-left override character, which must be gone from the record.
    f.report(Tracking::to("https://a.example.com/\u202Egpj.exe"), 0ms);
    EXPECT_EQ(f.record().url, "https://a.example.com/gpj.exe");
    f.report(Tracking::to("https://a.example.com/" + std::string(3000, 'x')), 2s);
    // The cut keeps 2048 characters and adds an ellipsis, which is one character but three bytes
    // in UTF-8: 2051 bytes in all.
    EXPECT_EQ(f.record().url.size(), 2048U + std::string("\u2026").size());
}

TEST(DelayedStatusEmit, SendsTheLastAddressAndClearsThePendingMark)
{
    Tracking f;
    f.report(Tracking::to("https://a.example.com/1"), 0ms);
    // Only 100 ms after the first, so this address waits in the record for the delayed send.
    f.report(Tracking::to("https://a.example.com/2"), 100ms);
    delayed_status_emit(f.app, "a", GEN);
    ASSERT_TRUE(f.wait_for_statuses(1));
    EXPECT_NE(f.statuses.back().find("https://a.example.com/2"), std::string::npos);
    EXPECT_FALSE(f.record().address_emit_pending);
    delayed_status_emit(f.app, "a", GEN + 1);
    f.system.sim_loop().run_pending();
    EXPECT_EQ(f.statuses.size(), 1U) << "a rebuilt view's record is not sent for the old one";
}

} // namespace
} // namespace ombrix
