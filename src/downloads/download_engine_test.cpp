// The rules of the download hook, the engine's events and the move, on the simulated platform: the limits,
// the names the page meant, the interrupt texts, records that share a path, the end while quitting, and the
// move that never deletes what it did not make.

#include "downloads/download_progress.h"
#include "downloads/download_start.h"
#include "downloads/downloads_test_fixture.h"
#include "downloads/save_choice.h"
#include "shell/background_thread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::DownloadsFixture;
using testing::TempFolder;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so
// comparing with non-empty text also proves that the file exists.
std::string read_text(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Feeds each case's steps to a fresh limiter, so no count or notice carries over between cases.
// Time is passed in as an argument, which lets minutes of behaviour run without waiting.
TEST(DownloadLimits, TheRunningAndTheBurstRuleWithTheirNotices)
{
    struct Step {
        // Seconds after the case's common base, not after the previous step.
        int at_s;
        std::uint32_t running;
        bool allowed;
        const char* notice;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // In the first case the refusal at 5 s is silent, and the one at 36 s speaks again because 31
    // s passed without a refusal. In the second, the starts at 0 to 9 s fill the window and the
    // one at 10 s is refused aloud. The refusals at 30, 50 and 79 s come 20, 20 and 29 s after the
    // one before, so each keeps the block alive; at 109 s a full 30 s have passed and a start is
    // allowed.
    const std::vector<Case> cases = {
        {"the running rule tells once, then again after 30 s of no such refusal",
         {{0, 20, false, "downloadsRunning"}, {5, 20, false, nullptr}, {36, 20, false, "downloadsRunning"},
          {37, 19, true, nullptr}}},
        {"ten in a window, the eleventh refused; refusals extend the block; a new window after 30 s",
         {{0, 0, true, nullptr}, {1, 1, true, nullptr}, {2, 2, true, nullptr}, {3, 3, true, nullptr},
          {4, 4, true, nullptr}, {5, 5, true, nullptr}, {6, 6, true, nullptr}, {7, 7, true, nullptr},
          {8, 8, true, nullptr}, {9, 9, true, nullptr}, {10, 10, false, "downloadsBurst"},
          {30, 10, false, nullptr}, {50, 10, false, nullptr}, {79, 10, false, nullptr}, {109, 10, true, nullptr}}},
        {"a window that closed counts from zero", {{0, 0, true, nullptr}, {31, 1, true, nullptr}}},
    };
    for (const auto& c : cases) {
        ServiceRuntime limiter("a", platform::Clock::Instant{});
        // Puts the steps 1000 s after the instant the limiter was built with, far beyond the 30 s
        // both rules use.
        const auto base = platform::Clock::Instant{} + 1000s;
        for (const auto& step : c.steps) {
            auto decision = apply_download_limits(limiter, step.running, base + std::chrono::seconds(step.at_s));
            EXPECT_EQ(decision.allowed, step.allowed) << c.what << " at " << step.at_s << " s";
            // A missing notice and a null expectation both become the empty string, so silence is
            // checked as strictly as a notice.
            EXPECT_EQ(decision.notice_key.value_or(""), step.notice ? step.notice : "") << c.what << " at " << step.at_s;
            if (step.notice) {
                // The notice carries the limit that was hit: 20 running at once, or 10 in a burst.
                EXPECT_EQ(decision.n, std::string(step.notice) == "downloadsRunning" ? 20u : 10u);
            }
        }
    }
}

TEST(DownloadNames, ANumberedProposalIsReadAsThePlainNameOnlyWhenThatNameIsTaken)
{
    TempFolder dir;
    // This is the one file on disk, so report.pdf is the one name taken there; other names can be
    // taken only by a running download.
    dir.write("engine/report.pdf");
    struct Case {
        const char* proposed;
        const char* running;
        const char* wanted;
    };
    // The number is dropped when the plain name is in use: report.pdf by the file, notes.txt and
    // archive by a running download. With notes.txt free, "notes (2).txt" is taken as the page's
    // own name. Brackets holding a word or nothing are not a number and stay.
    const std::vector<Case> cases = {
        {"engine/report (1).pdf", "", "report.pdf"},
        {"engine/notes (2).txt", "", "notes (2).txt"},
        {"engine/notes (2).txt", "notes.txt", "notes.txt"},
        {"engine/report (final).pdf", "", "report (final).pdf"},
        {"engine/report ().pdf", "", "report ().pdf"},
        {"engine/archive (3)", "archive", "archive"},
    };
    for (const auto& c : cases) {
        // The callback answers whether a running download holds the name; an empty entry in the
        // table stands for none.
        auto wanted = wanted_download_name(dir.path() / c.proposed,
                                           [&](std::string_view name) { return name == c.running; });
        EXPECT_EQ(wanted, c.wanted) << c.proposed;
    }
    // A path without a file name falls back to "download".
    EXPECT_EQ(wanted_download_name("/", [](std::string_view) { return false; }), "download");
}

TEST(DownloadEnds, InterruptReasonsReadAsTheUserSeesThem)
{
    // Several reasons share one text, and a reason without a text gives no value instead of a
    // general message.
    const std::vector<std::pair<int, std::optional<std::string_view>>> cases = {
        {1, "Couldn\u2019t save the file"}, {5, "Couldn\u2019t save the file"}, {3, "Not enough space"},
        {6, "Blocked by Windows"},          {9, "Blocked by Windows"},          {7, "Network problem"},
        {24, "Network problem"},            {17, "Server problem"},             {23, "Server problem"},
        {0, std::nullopt},                  {11, std::nullopt},                 {26, std::nullopt},
        {40, std::nullopt},
    };
    for (const auto& [reason, text] : cases)
        EXPECT_EQ(interrupt_text(reason), text) << reason;
}

TEST(DownloadEnds, TwoRecordsOnOnePathGetProgressAndReasonOnTheOlderAndTheEndOnTheNewer)
{
    DownloadsFixture f;
    f.shared->state.services.push_back({.id = "a", .name = "A", .url = "https://a.example/"});
    auto older = f.add("active", "a", "/d/same.pdf").id;
    // The same place spelled with "./": the end reported below for /d/same.pdf must still find
    // this record, so paths are not matched letter by letter.
    auto newer = f.add("active", "a", "/d/./same.pdf").id;
    note_download_progress(f.app, "/d/same.pdf", 10, 20);
    note_download_interrupt(f.app, "/d/same.pdf", "Network problem");
    finish_download(f.app, "/d/same.pdf", false);
    // The taskbar's delayed change reaches the application: it must be gone before the application is.
    while (background_threads_running() > 0) {
        // The simulated clock has to be moved by hand for the delayed change to fall due; the
        // short real sleep gives its thread a chance to run and finish.
        f.system.sim_clock().advance(100ms);
        std::this_thread::sleep_for(1ms);
    }
    // Held to the end of the test, because a and b refer into the shared list.
    auto guard = f.shared->lock();
    const auto& a = f.shared->downloads[0];
    const auto& b = f.shared->downloads[1];
    ASSERT_EQ(a.id, older);
    ASSERT_EQ(b.id, newer);
    EXPECT_EQ(a.received, 10u);
    EXPECT_EQ(a.reason, "Network problem");
    EXPECT_EQ(a.state, "active");
    // The newer record takes the end but neither the progress nor the reason, so it fails without
    // a text while the older one stays active.
    EXPECT_EQ(b.received, 0u);
    EXPECT_EQ(b.reason, std::nullopt);
    EXPECT_EQ(b.state, "failed");
}

TEST(DownloadEnds, WhileQuittingAFinishedDownloadIsRecordedAndMarkedButNoToastShows)
{
    // Without quitting the toast is shown (the scenario tests see it); here no toast may even be asked for.
    DownloadsFixture f;
    TempFolder dir;
    auto file = dir.write("done.pdf", "%PDF");
    f.shared->state.services.push_back({.id = "a", .name = "A", .url = "https://a.example/"});
    auto& d = f.add("active", "a", file);
    d.url = "https://a.example/done.pdf";
    // Set before the download finishes, since the toast is decided during that call.
    f.app.quitting.store(true);
    finish_download(f.app, file, true);
    f.settle();
    EXPECT_TRUE(f.system.sim_toasts().shown_ever().empty());
    // The mark names the address the file came from, although the live record's address is empty
    // by the end of the test.
    EXPECT_EQ(f.system.web_engine().downloads().marks().at(file.string()),
              "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://a.example/done.pdf\r\n");
    auto guard = f.shared->lock();
    // Two lists are checked: the saved state, which gains a record of the file, and the session's
    // live list, whose record turns to done.
    ASSERT_EQ(f.shared->state.downloads.size(), 1u);
    EXPECT_EQ(f.shared->state.downloads[0].path, file.string());
    EXPECT_EQ(f.shared->downloads[0].state, "done");
    EXPECT_EQ(f.shared->downloads[0].url, "");
}

TEST(MoveFile, AFailedMoveLeavesTheFileThereAndWhateverWasAtThePlace)
{
    TempFolder dir;
    auto from = dir.write("staged.pdf", "new bytes");
    auto blocker = dir.write("plain", "a file, not a folder");
    // A place the copy cannot reach: its folder is a file.
    EXPECT_FALSE(move_file(from, blocker / "x.pdf"));
    EXPECT_EQ(read_text(from), "new bytes");
    EXPECT_EQ(read_text(blocker), "a file, not a folder");

    // A place whose folder takes no new file: the rename across file systems and the copy both fail, and
    // the file the user had there stays as it was.
    std::filesystem::path shm = "/dev/shm";
    // Skips the rest where the shared memory folder is missing or not writable; the checks above
    // have already run.
    if (::access(shm.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no /dev/shm to copy across file systems";
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/dev/shm/ombrix-move-XXXXXX";
    std::filesystem::path other = ::mkdtemp(pattern);
    auto kept = other / "mine.pdf";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // move is tried.
    std::ofstream(kept) << "the user's own";
    ::chmod(other.c_str(), 0500);
    // Root is not held back by the folder's permission bits, so the refused move can be checked
    // only for other users.
    bool root = ::geteuid() == 0;
    if (!root) {
        EXPECT_FALSE(move_file(from, kept));
        EXPECT_EQ(read_text(kept), "the user's own");
        EXPECT_EQ(read_text(from), "new bytes");
    }
    ::chmod(other.c_str(), 0700);

    // Across file systems it lands whole, 0600, with where it came from, and the staged file goes.
    bool attributes = ::setxattr(from.c_str(), "user.xdg.origin.url", "https://a.example/", 18, 0) == 0;
    auto to = other / "report.pdf";
    EXPECT_TRUE(move_file(from, to));
    // Not every file system takes user attributes. The origin is compared only if it could be set
    // on the staged file.
    if (attributes) {
        char value[64] = {};
        auto n = ::getxattr(to.c_str(), "user.xdg.origin.url", value, sizeof value);
        // The attribute is stored without a terminator, so the length comes from the call; a
        // failed read, with its negative result, becomes an empty string and fails the comparison.
        EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), "https://a.example/");
    }
    EXPECT_EQ(read_text(to), "new bytes");
    EXPECT_FALSE(std::filesystem::exists(from));
    struct stat st {};
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Two entries, mine.pdf and report.pdf: neither the failed move nor the good one left a
    // partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), std::filesystem::directory_iterator()), 2);
    std::error_code ec;
    // The error code overload keeps a failed cleanup from throwing out of the test.
    std::filesystem::remove_all(other, ec);
}

} // namespace
} // namespace ombrix
