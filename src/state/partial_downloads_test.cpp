/*
 * Checks delete_partial_downloads against files in a scratch folder. The tests lay out files,
 * folders and links, describe them as downloads, run the deletion while collecting its log lines,
 * and then look at what is left on disk. Two tests use the real file operations and expect an
 * empty log; the last makes one removal fail and expects a single line.
 */
#include "state/partial_downloads.h"

#include "state/faulty_file_ops.h"
#include "state/state_files_test_support.h"
#include "state/test_notes.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

// A live download with the fields a save reads.
LiveDownload live_download(std::string state, std::string name, std::filesystem::path path, std::uint64_t total,
                  std::string service)
{
    LiveDownload d;
    d.state = std::move(state);
    d.name = std::move(name);
    d.path = std::move(path);
    d.total = total;
    d.service = std::move(service);
    return d;
}

using namespace state_files_testing;
using testing_notes::notes_of;

TEST(PartialDownloads, OnlyUnfinishedFilesAreDeleted)
{
    ScratchFolder dir;
    struct Case {
        const char* name;
        const char* state;
        std::size_t size;
        std::uint64_t total;
        bool deleted;
    };
    // A file stays when it is not empty and has reached the total. So 50 of 100 goes, while 100
    // and 150 of 100 stay. With a total of 0, 5 bytes stay because 5 >= 0, but an empty file goes.
    // The "done" row would go by its size and stays because of its state.
    const Case cases[] = {
        {"half.bin", "active", 50, 100, true},
        {"empty.bin", "active", 0, 0, true},
        {"empty-known.bin", "active", 0, 100, true},
        {"complete.bin", "active", 100, 100, false},
        {"larger.bin", "active", 150, 100, false},
        {"unknown-total.bin", "active", 5, 0, false},
        {"finished.bin", "done", 5, 100, false},
    };
    std::vector<LiveDownload> downloads;
    for (const auto& c : cases) {
        write_text(dir / c.name, std::string(c.size, 'x'));
        downloads.push_back(live_download(c.state, c.name, dir / c.name, c.total, "svc-0"));
    }
    // A folder, a link and a path with nothing at it are listed as active too, to show that they
    // are passed over.
    fs::create_directory(dir / "folder");
    downloads.push_back(live_download("active", "folder", dir / "folder", 100, "svc-0"));
    // One byte against a total of 100 would count as unfinished, so the file survives only if the
    // link is not followed.
    write_text(dir / "target.bin", "x");
    fs::create_symlink(dir / "target.bin", dir / "link.bin");
    downloads.push_back(live_download("active", "link.bin", dir / "link.bin", 100, "svc-0"));
    downloads.push_back(live_download("active", "gone.bin", dir / "gone.bin", 100, "svc-0"));

    auto log = notes_of([&] { delete_partial_downloads(downloads, real_file_ops()); });
    // Skipping is silent: the missing "gone.bin" does not count as a failed removal.
    EXPECT_EQ(log, std::vector<std::string>{});
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), !c.deleted) << c.name;
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // is_symlink looks at the link itself, whereas exists follows it, so the target gets a check
    // of its own.
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    EXPECT_TRUE(fs::exists(dir / "target.bin"));
}

TEST(PartialDownloads, TheEnginesPartialFilesOfRunningDownloadsGo)
{
    ScratchFolder dir;
    struct Case {
        const char* name;
        const char* state;
        const char* partial; // the engine's file beside the path
        bool at_path;        // the path itself holds a file too
        bool partial_deleted;
    };
    // The two rows with a file at the path expect both files to go, the partial by its name and
    // the other because it is empty.
    const Case cases[] = {
        {"chromium.bin", "active", ".crdownload", false, true},
        {"webkit.bin", "active", ".wkdownload", false, true},
        {"both-at-path.bin", "active", ".wkdownload", true, true},
        {"webkit-bytes.bin", "active", ".wkdownload.wkdownload", true, true},
        {"finished.bin", "done", ".crdownload", false, false},
    };
    std::vector<LiveDownload> downloads;
    for (const auto& c : cases) {
        // 1000 bytes is well over the total of 100, which shows that the size rule for the path
        // does not protect a partial file.
        write_text(dir / (std::string(c.name) + c.partial), std::string(1000, 'x'));
        if (c.at_path)
            write_text(dir / c.name, "");
        downloads.push_back(live_download(c.state, c.name, dir / c.name, 100, "svc-0"));
    }
    // Names of that shape that are not plain files stay.
    fs::create_directory(dir / "folder.bin.crdownload");
    // Nothing lies at "folder.bin" itself; just the suffixed name exists, and it is a folder.
    downloads.push_back(live_download("active", "folder.bin", dir / "folder.bin", 100, "svc-0"));
    write_text(dir / "target.bin", "x");
    fs::create_symlink(dir / "target.bin", dir / "link.bin.wkdownload");
    downloads.push_back(live_download("active", "link.bin", dir / "link.bin", 100, "svc-0"));

    auto log = notes_of([&] { delete_partial_downloads(downloads, real_file_ops()); });
    EXPECT_EQ(log, std::vector<std::string>{});
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(dir / (std::string(c.name) + c.partial)), !c.partial_deleted) << c.name;
        // Rows without a file at the path pass here without looking at the disk.
        EXPECT_FALSE(c.at_path && fs::exists(dir / c.name)) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.bin.crdownload"));
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin.wkdownload"));
    EXPECT_TRUE(fs::exists(dir / "target.bin"));
}

TEST(PartialDownloads, AFileHeldOpenIsLoggedAndTheQuitGoesOn)
{
    ScratchFolder dir;
    write_text(dir / "held.bin", "x");
    write_text(dir / "next.bin", "x");
    FaultyFileOps files;
    // The fault is tied to this one path, so the removal of "next.bin" still works.
    files.remove_fault = FaultyFileOps::fail_always(dir / "held.bin", FaultyFileOps::sharing_violation());
    // The failing file comes first: "next.bin" can only be gone if the loop carried on after the
    // error. Both files hold 1 byte of 10 and so count as unfinished.
    std::vector<LiveDownload> downloads = {live_download("active", "held.bin", dir / "held.bin", 10, "a"),
                                           live_download("active", "next.bin", dir / "next.bin", 10, "a")};
    auto log = notes_of([&] { delete_partial_downloads(downloads, files); });
    // The whole log is compared, so this also shows that the removal is tried once and that the
    // successful one logs nothing.
    EXPECT_EQ(log, std::vector<std::string>{"couldn't remove an unfinished download: ResourceBusy"});
    EXPECT_TRUE(fs::exists(dir / "held.bin"));
    EXPECT_FALSE(fs::exists(dir / "next.bin"));
}

} // namespace
} // namespace ombrix
