/*
 * Checks the naming, folder and web address rules, mostly through tables of wanted input and
 * expected result. Names are first tested as plain text, then against real temporary folders,
 * because collisions depend on what is on disk. The taken-path tests build the download list by
 * hand and need no running download. The folder tests redirect the system's Downloads folder
 * through an environment variable, so they stay inside a temporary folder.
 */
#include "downloads/download_names.h"

#include "downloads/web_url.h"
#include "downloads_test_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace ombrix {
namespace {

using testing::TempFolder;

TEST(DownloadNames, ANameIsMadeSafeForEveryDisk)
{
    struct Case {
        std::string wanted;
        std::string name;
    };
    // The pairs mark the edges of each rule. "con1" is ordinary because only com and lpt take a
    // digit, and "lpt10" because it takes just one. Six reserved characters in a row become six
    // underscores, while several leading dots become a single one.
    const Case cases[] = {
        {"CON.txt", "_CON.txt"},
        {"con1.txt", "con1.txt"},
        {"lpt1.log", "_lpt1.log"},
        {"com\u00b9", "_com\u00b9"},
        {"lpt10", "lpt10"},
        {"nul", "_nul"},
        {"....", "download"},
        {"", "download"},
        {"..x", "_x"},
        {".x", "_x"},
        {"a:b", "a_b"},
        {"a<>\"|?*b.txt", "a______b.txt"},
        {"a/b.pdf", "b.pdf"},
        {"dir\\sub\\c.pdf", "c.pdf"},
        {"  report.pdf. . ", "report.pdf"},
        {"in\u200bvis\u00adible\u202e.txt", "invisible.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safe_download_name("/home/u/Downloads", c.wanted), c.name) << c.wanted;
}

TEST(DownloadNames, ALongNameIsCutToWholeCharactersAndKeepsItsExtension)
{
    std::string stem;
    for (int i = 0; i < 300; ++i)
        stem += "\u00e9"; // two bytes each
    // The stem is 300 characters but 600 bytes. The byte limit of 240 - 4 = 236 is reached after
    // 118 characters, well before the character limit of 243.
    auto name = safe_download_name("/d", stem + ".pdf");
    ASSERT_TRUE(name.ends_with(".pdf"));
    const std::string cut = name.substr(0, name.size() - 4);
    EXPECT_LE(cut.size(), 240u - 4u);
    EXPECT_EQ(cut.size() % 2, 0u) << "never half a character";
    EXPECT_EQ(cut.size(), 236u);

    // An extension longer than 16 bytes is part of the stem and may be cut with it.
    std::string long_ext = "a." + std::string(20, 'x');
    // The tail from the dot is 21 bytes, so it is no extension here, but the whole name is only 22
    // bytes and nothing has to be cut.
    EXPECT_EQ(safe_download_name("/d", long_ext), long_ext);
    // The folder, the extension and one separator use 240 + 4 + 1 = 245 characters. That leaves 5
    // of 250, which the floor raises to 16.
    std::string deep(240, 'f');
    auto in_deep = safe_download_name(deep, std::string(100, 'n') + ".txt");
    EXPECT_EQ(in_deep, std::string(16, 'n') + ".txt") << "a deep folder still leaves 16 characters";
}

// The extension is the dot and what follows it, kept through the cut up to 16 bytes and cut with the stem past
// that.
TEST(DownloadNames, ACutNameKeepsAnExtensionOfUpToSixteenBytes)
{
    const std::string stem(300, 'n');
    struct Case {
        std::string ext;
        // The cases sit on both sides of the limit: 15 and 16 bytes are kept, 17 are not. The
        // accented ones show that bytes are counted, since the last has 16 characters but 17
        // bytes.
        bool kept;
    } cases[] = {
        {"." + std::string(14, 'e'), true},
        {"." + std::string(15, 'e'), true},
        {".\u00e9" + std::string(13, 'e'), true}, // sixteen bytes, fifteen characters
        {"." + std::string(16, 'e'), false},
        {".\u00e9" + std::string(14, 'e'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        auto name = safe_download_name("/d", stem + c.ext);
        EXPECT_LE(name.size(), 240u);
        EXPECT_EQ(name.ends_with(c.ext), c.kept) << name;
        // With the extension kept, stem and extension fill exactly 240 bytes. Without it the stem
        // alone gets all 240, so none of the long tail is left.
        if (c.kept)
            EXPECT_EQ(name, std::string(240 - c.ext.size(), 'n') + c.ext);
        else
            EXPECT_EQ(name, std::string(240, 'n')) << "the long extension went with the stem";
    }
}

// Each row isolates one reason for a name to be taken. The row with two files shows that the
// search goes on past a numbered name that is itself occupied.
TEST(DownloadNames, ANameTakenOnDiskAsAPartialOrByARunningDownloadIsNumbered)
{
    struct Case {
        const char* what;
        std::vector<std::string> on_disk;
        std::vector<std::string> taken;
        std::string wanted;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"free", {}, {}, "a.pdf", "a.pdf"},
        {"on disk", {"a.pdf"}, {}, "a.pdf", "a (2).pdf"},
        {"a partial", {"a.pdf.crdownload"}, {}, "a.pdf", "a (2).pdf"},
        {"an engine partial", {"a.pdf.wkdownload"}, {}, "a.pdf", "a (2).pdf"},
        {"a running download of another case", {}, {"A.PDF"}, "a.pdf", "a (2).pdf"},
        {"two taken", {"a.pdf", "a (2).pdf"}, {}, "a.pdf", "a (3).pdf"},
        {"the last dot splits", {"archive.tar.gz"}, {}, "archive.tar.gz", "archive.tar (2).gz"},
        {"no extension", {"notes"}, {}, "notes", "notes (2)"},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps one row's files from occupying names in the next.
        TempFolder dir;
        for (const auto& f : c.on_disk)
            dir.write(f);
        std::vector<std::filesystem::path> taken;
        // Taken entries are compared as whole paths, so each name is joined to the folder before
        // it can collide.
        for (const auto& t : c.taken)
            taken.push_back(dir.path() / t);
        auto got = unique_download_path(dir.path(), c.wanted, taken);
        ASSERT_TRUE(got) << c.what;
        EXPECT_EQ(*got, dir.path() / c.expected) << c.what;
    }
}

TEST(DownloadNames, ADanglingLinkTakesTheName)
{
    TempFolder dir;
    // A check that followed the link would find nothing at its target and call the name free.
    ASSERT_EQ(::symlink("/nowhere/at/all", (dir.path() / "a.pdf").c_str()), 0);
    auto got = unique_download_path(dir.path(), "a.pdf", {});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, dir.path() / "a (2).pdf") << "writing there would follow the link";
}

TEST(DownloadNames, WhenEveryNumberIsTakenThereIsNoName)
{
    TempFolder dir;
    // The names are taken only in the list and the folder stays empty, so the result comes from
    // the taken paths alone and no thousands of files are needed.
    std::vector<std::filesystem::path> taken{dir.path() / "x"};
    for (int n = 2; n <= 9999; ++n)
        taken.push_back(dir.path() / ("x (" + std::to_string(n) + ")"));
    EXPECT_FALSE(unique_download_path(dir.path(), "x", taken));
    // Dropping the last entry frees number 9999 and shows that the upper bound is itself tried.
    taken.pop_back();
    EXPECT_EQ(unique_download_path(dir.path(), "x", taken), dir.path() / "x (9999)");
}

TEST(DownloadNames, TakenPathsAreTheRunningFilesThenThePlacesStillToBeFilled)
{
    // The four entries cover the combinations. A finished file without a destination adds nothing,
    // an active one adds its path and its destination, a failed one adds nothing even with a
    // destination, and a finished one still to be moved adds only the destination.
    std::vector<LiveDownload> list(4);
    list[0].state = "done";
    list[0].path = "/d/done.pdf";
    list[1].state = "active";
    list[1].path = "/stage/a.pdf";
    list[1].destination = "/d/a.pdf";
    list[2].state = "failed";
    list[2].path = "/d/f.pdf";
    list[2].destination = "/d/never.pdf";
    list[3].state = "done";
    list[3].path = "/stage/b.pdf";
    list[3].destination = "/d/b.pdf";
    list[1].name = "a.pdf";
    EXPECT_EQ(taken_download_paths(list),
              (std::vector<std::filesystem::path>{"/stage/a.pdf", "/d/a.pdf", "/d/b.pdf"}));
    EXPECT_TRUE(active_download_named(list, "a.pdf"));
    // The running name is compared exactly, unlike taken paths, where case is ignored.
    EXPECT_FALSE(active_download_named(list, "A.pdf"));
}

TEST(WebUrl, OnlyHttpAddressesWithAHostAndNoCredentialsAreWebAddresses)
{
    // The prefix is 18 bytes long, so the filler brings the address to exactly 4096, the longest
    // one accepted. The same address with one more byte is refused below.
    const std::string long_url = "https://a.example/" + std::string(4096 - 18 - 0, 'x');
    ASSERT_EQ(long_url.size(), 4096u);
    // Accepted addresses are compared in normalised form: scheme and host in lower case, a slash
    // after a bare host, and a space written as %20.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"HTTP://Files.Example.COM", "http://files.example.com/"},
        {"https://a.example/a b", "https://a.example/a%20b"},
        {long_url, long_url},
        {long_url + "x", std::nullopt},
        {"ftp://a.example/f", std::nullopt},
        {"ws://a.example/", std::nullopt},
        {"wss://a.example/", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"blob:https://a.example/1", std::nullopt},
        {"data:text/plain,x", std::nullopt},
        {"https://user@a.example/", std::nullopt},
        {"https://:pw@a.example/", std::nullopt},
        {"https://", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto url = parse_web_url(text);
        EXPECT_EQ(url ? std::optional<std::string>(url->href()) : std::nullopt, expected) << text.substr(0, 60);
    }
}

TEST(DownloadsFolder, TheSettingWinsOnlyWhenItNamesAnExistingFolderByAnAbsolutePath)
{
    TempFolder dir;
    auto chosen = dir.path() / "chosen";
    std::filesystem::create_directories(chosen);
    // This folder is not created here, so the cases that fall back to it also show that
    // downloads_dir makes it with its parents.
    auto system_dir = dir.path() / "system" / "Downloads";
    ::setenv("XDG_DOWNLOAD_DIR", system_dir.c_str(), 1);
    struct Case {
        std::optional<std::string> setting;
        std::filesystem::path expected;
    };
    // The unusable settings fail in different ways: one names nothing, one is relative, and one
    // names a file where a folder is needed.
    const Case cases[] = {
        {chosen.string(), chosen},
        {std::nullopt, system_dir},
        {(dir.path() / "missing").string(), system_dir},
        {"relative/folder", system_dir},
        {dir.write("a-file").string(), system_dir},
    };
    for (const auto& c : cases) {
        // The setting is read from the app's state, so each case starts from a new state and
        // fixture.
        AppState state;
        state.settings.download_dir = c.setting;
        testing::DownloadsFixture f(state);
        EXPECT_EQ(downloads_dir(f.app), c.expected) << c.setting.value_or("none");
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing")) << "a missing chosen folder is never made";
    ::unsetenv("XDG_DOWNLOAD_DIR");
}

} // namespace
} // namespace ombrix
