/*
 * Checks which files are accepted as backups, what each refusal says, and how the open dialog is
 * set up. The reading tests call `read_backup_file` directly on files in a scratch folder. The
 * dialog test runs `restore_backup` through the fixture, which answers the dialogs in turn, and
 * afterwards inspects the requests that were shown.
 */
#include "backup/backup_restore.h"

#include "backup/backup_test_fixture.h"
#include "backup/locked_backup.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

using namespace backup_testing;
namespace fs = std::filesystem;

constexpr std::uint64_t NOW = 1'765'972'800'000;
// The wording is written out again because the original is private to its source file, so a change
// to the sentence there fails these tests.
const std::string NOT_A_BACKUP = "That isn\u2019t a Ombrix backup";
using Restored = std::expected<std::optional<std::string>, std::string>;

std::string services_text(int count)
{
    return state_json_compact(state_with_services(count));
}

TEST(ReadBackupFile, OnlyABackupTheImportWouldTakeIsAnswered)
{
    ScratchFolder dir;
    const std::string good = backup_json(state_with_services(2));
    std::string padded = good;
    // Spaces go in before the last character, where JSON allows them, and bring the text to
    // exactly `MAX_BACKUP_BYTES`. The case after it adds one more space, so length alone separates
    // the two.
    padded.insert(padded.size() - 1, MAX_BACKUP_BYTES - good.size(), ' ');
    struct Case {
        const char* what;
        std::string text;
        std::string refusal; // empty: answered
    };
    const Case cases[] = {
        {"a backup", good, ""},
        {"a backup of exactly the limit", padded, ""},
        {"one byte over the limit", padded + " ", "That file is too big to be a Ombrix backup"},
        {"not UTF-8", "{\"services\":[],\"name\":\"\xff\"}", NOT_A_BACKUP},
        {"not JSON", "services: []", NOT_A_BACKUP},
        {"a JSON list", "[]", NOT_A_BACKUP},
        {"an empty file", "", NOT_A_BACKUP},
        {"locked by an older version", R"({"ombrixBackup":1,"services":[]})",
         "This backup was locked by an older Ombrix; it can\u2019t be opened"},
        {"nothing in it", R"({"services":[],"workspaces":[]})", "That backup has no services or workspaces"},
        {"2,001 services", services_text(2001),
         "That backup is larger than Ombrix supports (2000 services, 500 workspaces)"},
        {"2,000 services", services_text(2000), ""},
    };
    for (const auto& c : cases) {
        const fs::path path = dir / "backup.json";
        write_text(path, c.text);
        auto text = read_backup_file(path, NOW);
        if (c.refusal.empty()) {
            // An assertion, since the next line reads the value. A failure here ends the test and
            // the later cases do not run.
            ASSERT_TRUE(text) << c.what << ": " << text.error();
            EXPECT_EQ(*text, c.text) << c.what;
        } else {
            EXPECT_EQ(text, std::unexpected(c.refusal)) << c.what;
        }
    }
}

TEST(ReadBackupFile, WhatIsNoPlainFileIsNoBackup)
{
    ScratchFolder dir;
    fs::create_directories(dir / "folder.json");
    // Nothing ever writes to this pipe, so an open that waited for a writer would hang the test.
    // The folder does open and is refused by its type, while the missing file fails at the open
    // itself.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    for (const char* name : {"folder.json", "pipe.json", "missing.json"})
        EXPECT_EQ(read_backup_file(dir / name, NOW), std::unexpected(NOT_A_BACKUP)) << name;
}

TEST(RestoreBackup, TheOpenDialogStartsInTheBackupsFolderWhenThereIsOne)
{
    BackupFixture f;
    auto cancelled = f.with_dialogs([&] { return restore_backup(f.app); }, {std::nullopt});
    // A default `Restored` is a success holding no text, the answer for a cancelled dialog.
    EXPECT_EQ(cancelled, Restored{});
    // Not made by restoring.
    EXPECT_FALSE(fs::exists(f.backups()));

    const std::string text = services_text(1);
    // From here the backups folder exists, which is why the second dialog starts in it and the
    // first did not.
    write_text(f.backups() / "state-2025-03-07.json", text);
    auto restored = f.with_dialogs([&] { return restore_backup(f.app); }, {f.backups() / "state-2025-03-07.json"});
    EXPECT_EQ(restored, Restored(std::in_place, text));
    write_text(f.folder / "broken.json", "{");
    auto broken = f.with_dialogs([&] { return restore_backup(f.app); }, {f.folder / "broken.json"});
    EXPECT_EQ(broken, std::unexpected(NOT_A_BACKUP));

    const auto& shown = f.system.sim_dialogs().shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].kind, platform::DialogKind::open);
    EXPECT_EQ(shown[0].title, "Restore from a backup");
    EXPECT_EQ(shown[0].filters, (std::vector<platform::FileFilter>{{"Backup", {"json"}}}));
    EXPECT_EQ(shown[0].owner, "main");
    EXPECT_NE(shown[0].folder, f.backups());
    EXPECT_EQ(shown[1].folder, f.backups());
}

} // namespace
} // namespace ombrix
