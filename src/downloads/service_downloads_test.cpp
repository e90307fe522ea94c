// What a removed or newly private service leaves in the download list, the history and the save queue.

#include "downloads/service_downloads.h"
#include "downloads/downloads_test_fixture.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using testing::DownloadsFixture;
using testing::TempFolder;

// The entry of b sits between two of a, so forgetting a has to remove both ends and keep the
// middle.
AppState with_history()
{
    AppState state;
    state.downloads = {
        {.name = "a1.pdf", .path = "/d/a1.pdf", .size = 1, .finished = 1, .service = "a"},
        {.name = "b1.pdf", .path = "/d/b1.pdf", .size = 1, .finished = 2, .service = "b"},
        {.name = "a2.pdf", .path = "/d/a2.pdf", .size = 1, .finished = 3, .service = "a"},
    };
    return state;
}

// Runs the same five rows twice: removal keeps 2 (running), 3 (still to move) and 4 (another
// service), while turning private keeps all five. History, retry records and addresses of a go in
// both cases.
TEST(ServiceDownloads, ForgettingAServiceDropsItsHistoryRetriesAndAddressesAndOnRemovalItsFinishedRows)
{
    struct Case {
        bool drop_live;
        std::vector<std::uint32_t> rows_left;
    };
    // Rows: 1 a done, 2 a running, 3 a done with a file still to move, 4 b done, 5 a failed.
    for (const auto& c : {Case{true, {2, 3, 4}}, Case{false, {1, 2, 3, 4, 5}}}) {
        SCOPED_TRACE(c.drop_live ? "removed" : "made private");
        DownloadsFixture f(with_history());
        for (const auto& [state, service] : std::vector<std::pair<std::string, std::string>>{
                 {"done", "a"}, {"active", "a"}, {"done", "a"}, {"done", "b"}, {"failed", "a"}}) {
            auto& d = f.add(state, service);
            d.url = "https://files.example.com/" + std::to_string(d.id);
        }
        // Index 2 is row 3; the destination is what sets it apart from row 1, which is also done
        // and of a but goes on removal.
        f.shared->downloads[2].destination = "/home/me/Downloads/moved.pdf";
        f.shared->download_requests = {{.service = "a", .url = "https://files.example.com/5", .id = 5},
                                       {.service = "b", .url = "https://files.example.com/4", .id = 4}};

        forget_service_downloads(f.app, "a", c.drop_live);
        f.settle();

        EXPECT_EQ(f.ids(), c.rows_left);
        auto guard = f.shared->lock();
        ASSERT_EQ(f.shared->state.downloads.size(), 1u);
        EXPECT_EQ(f.shared->state.downloads[0].service, "b");
        ASSERT_EQ(f.shared->download_requests.size(), 1u);
        EXPECT_EQ(f.shared->download_requests[0].service, "b");
        // After removal, rows 2 and 3 have lost their address and 4 keeps it; after turning
        // private, 1, 2, 3 and 5 have lost it.
        for (const auto& d : f.shared->downloads)
            EXPECT_EQ(d.url.empty(), d.service == "a") << "row " << d.id;
        // The history and the addresses both changed, yet forget_service_downloads sends just
        // once, at its end.
        EXPECT_EQ(f.lists.size(), 1u) << "one downloads event";
    }
}

// Service a has one retry record but no row or history entry, so changed stays false and, even
// with drop_live, no list is sent.
TEST(ServiceDownloads, RetryRecordsAloneChangeNothingTheChromeShows)
{
    DownloadsFixture f;
    f.add("done", "b");
    f.shared->download_requests = {{.service = "a", .url = "https://files.example.com/x", .id = 9}};
    forget_service_downloads(f.app, "a", true);
    f.settle();
    EXPECT_TRUE(f.shared->download_requests.empty());
    EXPECT_TRUE(f.lists.empty());
}

// Both downloads wait in the queue, so the first call must pick out a's alone; what it leaves for
// b is then the input of the quit step.
TEST(ServiceDownloads, WaitingSaveChoicesAreAnsweredAndTheirStagedFilesDeleted)
{
    TempFolder folder;
    DownloadsFixture f;
    auto staged_a = folder.write("a.pdf.staged");
    auto staged_b = folder.write("b.pdf.staged");
    auto& a = f.add("done", "a", staged_a);
    a.awaiting_save = true;
    auto& b = f.add("done", "b", staged_b);
    b.awaiting_save = true;
    f.shared->save_asks = {{.id = a.id, .place = "/home/me/a.pdf"}, {.id = b.id, .place = "/home/me/b.pdf"}};

    discard_waiting_downloads(f.app, "a");
    f.settle();
    EXPECT_FALSE(std::filesystem::exists(staged_a));
    EXPECT_TRUE(std::filesystem::exists(staged_b));
    EXPECT_EQ(f.ids(), (std::vector<std::uint32_t>{2}));
    ASSERT_EQ(f.shared->save_asks.size(), 1u);
    EXPECT_EQ(f.shared->save_asks[0].id, 2u);
    EXPECT_EQ(f.lists.size(), 1u);

    // At quit every service's waiting choice goes.
    finish_pending_save_choices(f.app);
    f.settle();
    EXPECT_FALSE(std::filesystem::exists(staged_b));
    EXPECT_TRUE(f.ids().empty());
    EXPECT_TRUE(f.shared->save_asks.empty());
}

// The row is done but not queued, which is why neither call touches it or sends a list.
TEST(ServiceDownloads, NothingWaitingSendsNoEvent)
{
    DownloadsFixture f;
    f.add("done", "a");
    discard_waiting_downloads(f.app, "a");
    finish_pending_save_choices(f.app);
    f.settle();
    EXPECT_EQ(f.ids(), (std::vector<std::uint32_t>{1}));
    EXPECT_TRUE(f.lists.empty());
}

} // namespace
} // namespace ombrix
