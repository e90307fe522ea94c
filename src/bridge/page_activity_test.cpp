/*
 * Exercises the capture and draft marks on two levels. A table drives expire_frame_reports on a
 * bare record at a fixed instant, without an app or a lock. The other tests send reports through
 * handle_capture and handle_draft to a fixture with one awake service, then read a copy of its
 * record and the statuses sent. Where a test needs time to pass it advances the simulated clock,
 * so the lapses are exact.
 */
#include "bridge/page_activity.h"

#include "services/services_test_fixture.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::ServicesFixture;
using testing::state_with_services;

using Instant = platform::Clock::Instant;
const Instant T0 = Instant{} + 1000s;

struct ExpireCase {
    const char* what;
    bool top_capturing;
    bool top_sharing;
    // (frame, seconds since its last report, seconds since its last screen share or -1)
    std::vector<std::tuple<std::uint32_t, int, int>> frames;
    bool capturing;
    bool sharing;
    std::size_t frames_left;
};

class ExpireFrameReports : public ::testing::TestWithParam<ExpireCase> {};

TEST_P(ExpireFrameReports, LapsesReportsNotRepeatedAndDerivesTheFlags)
{
    const auto& c = GetParam();
    ServiceRuntime record;
    record.capture_flag = c.top_capturing;
    record.screen_flag = c.top_sharing;
    // Both marks start set, so the checks below show them cleared exactly when their flag ends up
    // false.
    record.capture_noted = true;
    record.sharing_noted = true;
    // The -1 of a row becomes an empty share mark; a negative age such as -5 puts the instant 5 s
    // after T0.
    for (auto [frame, reported, shared] : c.frames)
        record.frame_reports[frame] = FrameReport{
            T0 - std::chrono::seconds(reported),
            shared == -1 ? std::nullopt : std::optional(T0 - std::chrono::seconds(shared))};
    bool changed = expire_frame_reports(record, T0);
    EXPECT_EQ(record.capturing, c.capturing) << c.what;
    EXPECT_EQ(record.sharing, c.sharing) << c.what;
    EXPECT_EQ(changed, c.capturing || c.sharing) << c.what << ": the flags started false";
    EXPECT_EQ(record.frame_reports.size(), c.frames_left) << c.what;
    EXPECT_EQ(record.capture_noted, c.capturing) << c.what;
    EXPECT_EQ(record.sharing_noted, c.sharing) << c.what;
}

// The rows at 179 and 180 s fix the limit as inclusive: at 180 s the entry is gone. In the lapsing
// share row the capture is 10 s old and the mark 180 s, so the frame stays while only the sharing
// ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpireFrameReports,
    ::testing::Values(
        ExpireCase{"nothing reported", false, false, {}, false, false, 0},
        ExpireCase{"the top frame alone", true, true, {}, true, true, 0},
        ExpireCase{"a frame 179 s after its report", false, false, {{5, 179, -1}}, true, false, 1},
        ExpireCase{"a frame 180 s after its report", false, false, {{5, 180, -1}}, false, false, 0},
        ExpireCase{"a share mark lapses before its frame", false, false, {{5, 10, 180}}, true, false, 1},
        ExpireCase{"a fresh share mark", false, false, {{5, 10, 10}}, true, true, 1},
        ExpireCase{"a report the clock puts in the future", false, false, {{5, -5, -5}}, true, true, 1}));

constexpr const char* ID = "a";

struct ActivityFixture : ServicesFixture {
    ActivityFixture() : ServicesFixture(state_with_services({ID}))
    {
        // Reports to a hibernated service are dropped, so the fixture makes its service ready
        // first.
        with_record(ID, [](ServiceRuntime& r) { r.status = ViewState::ready; });
    }
    ServiceRuntime record()
    {
        // The record is copied under the lock, so a test can look at it without holding the lock
        // but has to call again to see later changes.
        auto guard = shared->lock();
        return shared->runtimes.at(ID);
    }
};

TEST(HandleCapture, TheTopFramesOnAndOffEachSendTheStatusOnce)
{
    ActivityFixture f;
    handle_capture(f.app, ID, false, true, false, 0);
    EXPECT_TRUE(f.record().capturing);
    ASSERT_TRUE(f.wait_for_statuses(1));
    f.system.sim_clock().advance(1s);
    // A repeated on-report leaves the flag true and sends no status; the second status comes from
    // the off-report that follows.
    handle_capture(f.app, ID, false, true, false, 0);
    handle_capture(f.app, ID, false, false, false, 0);
    EXPECT_FALSE(f.record().capturing);
    ASSERT_TRUE(f.wait_for_statuses(2));
    f.system.sim_loop().run_pending();
    ASSERT_EQ(f.statuses.size(), 2U);
    EXPECT_NE(f.statuses[0].find(R"("capturing":true)"), std::string::npos);
    EXPECT_NE(f.statuses[1].find(R"("capturing":false)"), std::string::npos);
}

TEST(HandleCapture, AForeignFrameCapturesUnderOneNumberButNeverShares)
{
    ActivityFixture f;
    handle_capture(f.app, ID, true, true, true, 3);
    auto r = f.record();
    EXPECT_TRUE(r.capturing);
    EXPECT_FALSE(r.sharing);
    ASSERT_EQ(r.frame_reports.size(), 1U);
    EXPECT_TRUE(r.frame_reports.contains(FOREIGN_FRAME)) << "filed under the one foreign number, not its own";
}

TEST(HandleCapture, ASeventeenthFrameIsNotRecordedUntilAnEntryGoes)
{
    ActivityFixture f;
    // Frames 1 to 16 fill the places and 17 is turned away. Once frame 4 reports off, a new report
    // from 17 finds 15 entries and is taken.
    for (std::uint32_t frame = 1; frame <= 17; ++frame)
        handle_capture(f.app, ID, false, true, false, frame);
    EXPECT_EQ(f.record().frame_reports.size(), 16U);
    EXPECT_FALSE(f.record().frame_reports.contains(17));
    handle_capture(f.app, ID, false, false, false, 4);
    handle_capture(f.app, ID, false, true, false, 17);
    EXPECT_TRUE(f.record().frame_reports.contains(17));
}

TEST(HandleCapture, ASleepingServiceChangesNothing)
{
    ActivityFixture f;
    f.with_record(ID, [](ServiceRuntime& r) { r.status = ViewState::hibernated; });
    handle_capture(f.app, ID, false, true, true, 0);
    EXPECT_FALSE(f.record().capturing);
    EXPECT_FALSE(f.record().capture_flag);
}

TEST(HandleDraft, SetsOnlyMarksAndPurgesFrameMarksOlderThanTwelveHours)
{
    ActivityFixture f;
    handle_draft(f.app, ID, false, true, 0);
    EXPECT_TRUE(f.record().draft_time.has_value());
    handle_draft(f.app, ID, false, false, 0);
    EXPECT_FALSE(f.record().draft_time.has_value());

    handle_draft(f.app, ID, false, true, 2);
    handle_draft(f.app, ID, true, true, 9);
    EXPECT_TRUE(f.record().draft_frames.contains(FOREIGN_FRAME));
    // Exactly the limit of 43,200 s, which already counts as reached. The purge runs with the next
    // on-report of a frame below the top, here frame 3, and removes both older marks.
    f.system.sim_clock().advance(43'200s);
    handle_draft(f.app, ID, false, true, 3);
    auto frames = f.record().draft_frames;
    EXPECT_FALSE(frames.contains(2));
    EXPECT_FALSE(frames.contains(FOREIGN_FRAME));
    EXPECT_TRUE(frames.contains(3));
    f.system.sim_loop().run_pending();
    EXPECT_TRUE(f.statuses.empty()) << "a draft sends nothing";
}

} // namespace
} // namespace ombrix
