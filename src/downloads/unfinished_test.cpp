/*
 * Checks the clean-up of unfinished downloads against real files in temporary folders. The first
 * two tests call examine_unfinished directly with a fixed start time and with file times set by
 * hand, then look at both the returned record and what is left on disk. The last one runs
 * fail_unfinished_downloads on an application fixture and looks at the saved state and the live
 * list.
 */
#include "downloads/unfinished.h"

#include "downloads_test_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

namespace ombrix {
namespace {

using testing::TempFolder;

constexpr std::uint64_t START_MS = 1'767'225'600'000; // the run began here
constexpr std::uint64_t DAY_MS = 86'400'000;

// Sets the access and modification times alike. The milliseconds are split into seconds and
// microseconds, so a remainder of 7 ms becomes 7,000.
void set_written(const std::filesystem::path& p, std::uint64_t ms)
{
    struct timeval times[2];
    for (auto& t : times) {
        t.tv_sec = static_cast<time_t>(ms / 1000);
        t.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    }
    ASSERT_EQ(::utimes(p.c_str(), times), 0);
}

TEST(Unfinished, WhatAnEarlierRunLeftIsCleanedAndShownAsFailed)
{
    struct File {
        std::string suffix; // "" is the path itself
        std::string text;
        std::uint64_t written;
    };
    // When `record` is false no result is expected, and `latest` is not compared.
    struct Case {
        const char* what;
        std::uint64_t size;
        std::vector<File> files;
        bool record;
        std::uint64_t latest;
        std::vector<std::string> left; // suffixes still on disk afterwards
    };
    const std::uint64_t yesterday = START_MS - DAY_MS;
    const std::uint64_t later = START_MS + 5000;
    // The small offsets such as + 7 and - 9 show which file's time was taken. In the case of a
    // complete file with a partial, yesterday - 9 proves that the complete file's newer time is
    // left out.
    const std::vector<Case> cases = {
        {"complete, no partial", 3, {{"", "abc", yesterday}}, false, 0, {""}},
        {"size unknown, not empty", 0, {{"", "abc", yesterday}}, false, 0, {""}},
        {"size unknown, empty: deleted", 0, {{"", "", yesterday}}, true, yesterday, {}},
        {"missing, no partial", 10, {}, true, 0, {}},
        {"an old partial goes", 10, {{".crdownload", "ab", yesterday}}, true, yesterday, {}},
        {"a partial of this run stays", 10, {{".crdownload", "ab", later}}, true, later, {".crdownload"}},
        {"both partials, the later time", 10, {{".wkdownload", "a", yesterday}, {".crdownload", "a", yesterday + 7}}, true,
         yesterday + 7, {}},
        {"the engine's whole file and its bytes, both old", 10,
         {{".wkdownload", "", yesterday}, {".wkdownload.wkdownload", "ab", yesterday + 3}}, true, yesterday + 3, {}},
        {"a complete file with a partial", 3, {{"", "abc", yesterday}, {".crdownload", "a", yesterday - 9}}, true,
         yesterday - 9, {""}},
        {"a short file is kept", 10, {{"", "abc", yesterday}}, true, yesterday, {""}},
        {"an empty file of this run stays", 10, {{"", "", later}}, true, later, {""}},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        auto path = dir.path() / "report.pdf";
        for (const auto& f : c.files) {
            auto p = dir.write("report.pdf" + f.suffix, f.text);
            // Has to follow the write, which sets the modification time to the present.
            set_written(p, f.written);
        }
        // The entry's own time, a minute before the start, matches none of the file times, so a
        // `latest` taken from the entry would be noticed.
        SavedDownload entry{"report.pdf", path.string(), c.size, START_MS - 60'000, "a"};
        auto got = examine_unfinished(entry, START_MS);
        ASSERT_EQ(got.has_value(), c.record) << c.what;
        if (got) {
            EXPECT_EQ(got->latest, c.latest) << c.what;
            EXPECT_EQ(got->entry, entry) << c.what;
        }
        // Looks at all four names, so a file that should have gone and one that should have stayed
        // are both caught.
        for (std::string suffix : {"", ".wkdownload", ".wkdownload.wkdownload", ".crdownload"}) {
            bool expected = std::ranges::find(c.left, suffix) != c.left.end();
            EXPECT_EQ(std::filesystem::exists(path.string() + suffix), expected) << c.what << " " << suffix;
        }
    }
}

TEST(Unfinished, AFolderOrALinkAtThePathIsNeverDeletedNorFollowed)
{
    TempFolder dir;
    auto target = dir.write("elsewhere/keep.pdf", "");
    auto path = dir.path() / "report.pdf";
    // The link takes a partial's name and the folder takes the download's own path, so both kinds
    // are met in one call.
    ASSERT_EQ(::symlink(target.c_str(), (path.string() + ".crdownload").c_str()), 0);
    std::filesystem::create_directories(path);
    auto got = examine_unfinished({"report.pdf", path.string(), 10, 1, "a"}, START_MS);
    EXPECT_FALSE(got) << "a folder counts as complete and a linked partial is not ours";
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::is_symlink(path.string() + ".crdownload"));
}

TEST(Unfinished, TheEntriesLeaveTheStateAndTheFailedOnesJoinTheList)
{
    TempFolder dir;
    dir.write("done.pdf", "abc");
    AppState state;
    // Its 3 bytes on disk match the saved size, so it leaves the state without joining the list.
    SavedDownload complete{"done.pdf", (dir.path() / "done.pdf").string(), 3, 5, "a"};
    SavedDownload missing{"gone.pdf", (dir.path() / "gone.pdf").string(), 10, 1234, "a"};
    SavedDownload other{"other.pdf", "/elsewhere/other.pdf", 1, 1, "b"};
    // The repeated entry is meant: it yields two failed records, while both copies leave the
    // state. `other` is not passed to the call and so must remain.
    state.unfinished = {complete, missing, missing, other};
    testing::DownloadsFixture f(state);
    // The next id handed out is the counter's value, so the two records get 4 and 5.
    f.shared->download_counter = 4;
    fail_unfinished_downloads(f.app, {complete, missing, missing});
    f.settle();
    auto guard = f.shared->lock();
    EXPECT_EQ(f.shared->state.unfinished, (std::vector<SavedDownload>{other})) << "equal entries go together";
    ASSERT_EQ(f.shared->downloads.size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        const auto& d = f.shared->downloads[i];
        EXPECT_EQ(d.id, 4 + i);
        EXPECT_EQ(d.state, "failed");
        EXPECT_EQ(d.reason, "Ombrix closed before it finished");
        // No file was found, so `latest` is 0 and the entry's own time is used.
        EXPECT_EQ(d.finished, 1234u) << "the time of the save that listed it";
        EXPECT_TRUE(d.url.empty());
    }
    // The whole batch is announced once, not once per download.
    EXPECT_EQ(f.lists.size(), 1u);
}

} // namespace
} // namespace ombrix
