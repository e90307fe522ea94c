/*
 * Checks the Ferdium user-file lookup against real folders, files and links made in scratch
 * directories, starting with the id check and the reader of single files and ending with a full
 * collection through a simulated system. The folder tests lay out a recipes tree, build an export
 * that carries nothing but recipe ids and compare the result with what that tree should give.
 * Several compare the whole map, so an extra entry fails as surely as a missing one. The last test
 * changes the process-wide APPDATA variable and leaves it unset.
 */
#include "backup/ferdium_user_files.h"

#include "platform/sim/sim_system.h"
#include "state/state_files_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using state_files_testing::ScratchFolder;
using state_files_testing::write_text;

// A recipeId is all the lookup needs from a service. Repeated ids are kept as separate services,
// which lets a test name the same recipe twice.
FerdiumExport export_naming(std::initializer_list<const char*> recipe_ids)
{
    FerdiumExport e;
    for (const char* id : recipe_ids)
        e.services.push_back(json::Value{{"recipeId", id}});
    return e;
}

TEST(FerdiumUserFiles, OnlyIdsThatCanNameAFolderAreLookedUp)
{
    // The ids are std::string so that the 100 and 101 byte cases can be built in place; they pin
    // both sides of the length limit. "Dev" passes where "dev" does not, because the reserved name
    // is compared with its case.
    const struct {
        std::string id;
        bool usable;
    } cases[] = {
        {"slack", true},
        {"google-calendar", true},
        {"mailbox.org", true},
        {"Ab_9.-", true},
        {std::string(100, 'a'), true},
        {std::string(101, 'a'), false},
        {"dev", false},
        {"Dev", true},
        {"a/b", false},
        {"a\\b", false},
        {".x", false},
        {"..", false},
        {"", false},
        {"sl ack", false},
        {"caf\xc3\xa9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ferdium_recipe_id_usable(c.id), c.usable) << c.id;
}

TEST(FerdiumUserFiles, AUserFileIsUsedOnlyWhenItIsAPlainSmallTextWithSomethingInIt)
{
    ScratchFolder dir;
    const struct {
        const char* what;
        std::string content; // written as the file, unless `make` below sets up something else
        bool used;
    } cases[] = {
        {"a style", "body { color: red }\n", true},
        {"white space kept as it is", "\n  a {}  \n", true},
        {"exactly 64 KiB", std::string(FERDIUM_USER_FILE_MAX_BYTES, 'x'), true},
        {"one byte over 64 KiB", std::string(FERDIUM_USER_FILE_MAX_BYTES + 1, 'x'), false},
        {"only spaces and new lines", "  \n\n \t \r\n", false},
        {"empty", "", false},
        {"not UTF-8", "a { content: \"\xff\" }", false},
    };
    // The counter gives each case a file of its own, f0.css, f1.css and so on, so no case can read
    // what an earlier one wrote.
    int n = 0;
    for (const auto& c : cases) {
        const fs::path file = dir / ("f" + std::to_string(n++) + ".css");
        write_text(file, c.content);
        auto text = read_ferdium_user_file(file);
        EXPECT_EQ(text.has_value(), c.used) << c.what;
        // A failed EXPECT does not end the test, so the optional is tested again before it is
        // dereferenced.
        if (c.used && text) {
            EXPECT_EQ(*text, c.content) << c.what;
        }
    }

    // The target would be accepted if it were read directly, so being a link is the only reason
    // for the refusal.
    write_text(dir / "target.css", "a {}");
    fs::create_symlink(dir / "target.css", dir / "link.css");
    EXPECT_FALSE(read_ferdium_user_file(dir / "link.css")) << "a link to a file";
    fs::create_directory(dir / "folder.css");
    EXPECT_FALSE(read_ferdium_user_file(dir / "folder.css")) << "a folder";
    EXPECT_FALSE(read_ferdium_user_file(dir / "missing.css")) << "nothing there";
    // ASSERT rather than EXPECT: without the pipe the next check would pass merely because nothing
    // is there. Nothing opens the writing end, so a plain blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo((dir / "pipe.css").c_str(), 0600), 0);
    EXPECT_FALSE(read_ferdium_user_file(dir / "pipe.css")) << "a pipe, which must not be waited on";
}

class FerdiumRecipeFolders : public ::testing::Test {
protected:
    ScratchFolder data;
    // Must stay below `data`, since members are initialised in the order of their declaration and
    // this one is built from it.
    fs::path recipes = data / "recipes";

    void put(const std::string& relative, std::string_view text) { write_text(recipes / relative, text); }
};

TEST_F(FerdiumRecipeFolders, ReadsTheStyleAndScriptOfEachRecipeTheExportNames)
{
    put("slack/user.css", "a {}");
    put("slack/user.js", "run()");
    put("gmail/user.js", "mail()");
    put("trello/user.css", "   ");
    put("notion/user.css", "never named");
    // "slack" is named twice and still gives one entry. "trello" has only a blank style and
    // "whatsapp" no folder, so neither gets one, and "notion" has a file but is not named by the
    // export.
    auto files = read_ferdium_user_files(export_naming({"slack", "gmail", "trello", "slack", "whatsapp"}), data.path());
    const FerdiumExport::UserFileMap expected = {
        {"gmail", {std::nullopt, "mail()"}},
        {"slack", {"a {}", "run()"}},
    };
    EXPECT_EQ(files, expected);
}

TEST_F(FerdiumRecipeFolders, TheFirstFolderThatIsThereIsTakenEvenWithoutFiles)
{
    put("slack/user.css", "from recipes");
    // This empty folder settles the lookup for "slack": the style in recipes/slack is not used and
    // the id gets no entry. "gmail" has no folder under "dev" and falls through to its own, while
    // "discord" has both and takes the one under "dev".
    fs::create_directories(recipes / "dev" / "slack");
    put("gmail/user.css", "from recipes");
    put("dev/discord/user.js", "from dev");
    put("discord/user.js", "from recipes");
    auto files = read_ferdium_user_files(export_naming({"slack", "gmail", "discord"}), data.path());
    const FerdiumExport::UserFileMap expected = {
        {"discord", {std::nullopt, "from dev"}},
        {"gmail", {"from recipes", std::nullopt}},
    };
    EXPECT_EQ(files, expected);
}

TEST_F(FerdiumRecipeFolders, LinkedFoldersArePassedOver)
{
    ScratchFolder elsewhere;
    write_text(elsewhere / "slack" / "user.css", "linked");
    put("slack/user.css", "own");
    fs::create_directories(recipes / "dev");
    // For "slack" the link is skipped and the search goes on to the real recipes/slack. "gmail"
    // has nothing but a link, so it ends without an entry.
    fs::create_directory_symlink(elsewhere / "slack", recipes / "dev" / "slack");
    fs::create_directory_symlink(elsewhere / "slack", recipes / "gmail");
    auto files = read_ferdium_user_files(export_naming({"slack", "gmail"}), data.path());
    const FerdiumExport::UserFileMap expected = {{"slack", {"own", std::nullopt}}};
    EXPECT_EQ(files, expected);

    // A linked "dev" folder is passed over as a whole, so the recipe's own folder is taken.
    fs::remove_all(recipes / "dev");
    // Now dev/slack is a real folder reached through a linked parent. Looking at the last part of
    // the path alone would accept it and return "linked".
    fs::create_directory_symlink(elsewhere.path(), recipes / "dev");
    EXPECT_EQ(read_ferdium_user_files(export_naming({"slack"}), data.path()), expected);
}

TEST_F(FerdiumRecipeFolders, IdsThatCannotNameAFolderAndALinkedRecipesFolderGiveNothing)
{
    put("dev/user.css", "the dev folder itself");
    put("x/user.css", "x");
    // Joined to the recipes folder unchecked, "dev" and "../recipes/x" would both lead to the
    // files written above, so the empty result comes from the id check and not from missing files.
    EXPECT_TRUE(read_ferdium_user_files(export_naming({"dev", "../recipes/x", ".x"}), data.path()).empty());

    ScratchFolder other;
    write_text(other / "recipes" / "slack" / "user.css", "a {}");
    ScratchFolder linked_data;
    fs::create_directory_symlink(other / "recipes", linked_data / "recipes");
    EXPECT_TRUE(read_ferdium_user_files(export_naming({"slack"}), linked_data.path()).empty());
    // The same tree reached without the link does give its entry, which shows that the link alone
    // emptied the result before.
    EXPECT_EQ(read_ferdium_user_files(export_naming({"slack"}), other.path()).size(), 1u);
    EXPECT_TRUE(read_ferdium_user_files(export_naming({"slack"}), other / "missing").empty());
}

TEST(FerdiumDataFolder, IsFerdiumInTheSettingsHomeWhenThatIsAFolder)
{
    ScratchFolder home;
    EXPECT_EQ(ferdium_data_dir_in(std::nullopt), std::nullopt);
    EXPECT_EQ(ferdium_data_dir_in(home.path()), std::nullopt) << "no Ferdium folder";
    write_text(home / "Ferdium", "a file");
    EXPECT_EQ(ferdium_data_dir_in(home.path()), std::nullopt) << "a file in its place";
    // The name has to be free again, because creating a link fails where a file already stands.
    fs::remove(home / "Ferdium");
    fs::create_directories(home / "Real");
    fs::create_directory_symlink(home / "Real", home / "Ferdium");
    // The answer is the path of the link itself, not of the folder it leads to.
    EXPECT_EQ(ferdium_data_dir_in(home.path()), home / "Ferdium") << "a link to a folder counts";
    EXPECT_EQ(ferdium_data_dir_in(home / "missing"), std::nullopt);
}

TEST(FerdiumDataFolder, TheSimulatedWindowsLooksUnderAppData)
{
    ScratchFolder appdata;
    platform::sim::SimSystem system(platform::UserFolders{appdata / "c", appdata / "d", appdata / "k", appdata / "l"});
    ::unsetenv("APPDATA");
    EXPECT_FALSE(ferdium_found(system));
    ::setenv("APPDATA", appdata.path().c_str(), 1);
    // The variable now leads to an existing folder, but there is no Ferdium folder in it yet.
    EXPECT_FALSE(ferdium_found(system));
    fs::create_directories(appdata / "Ferdium");
    EXPECT_TRUE(ferdium_found(system));
    EXPECT_EQ(ferdium_data_dir(system), appdata / "Ferdium");
    write_text(appdata / "Ferdium" / "recipes" / "slack" / "user.css", "a {}");
    FerdiumExport e = export_naming({"slack"});
    collect_ferdium_user_files(e, system);
    EXPECT_EQ(e.user_files.size(), 1u);
    ::setenv("APPDATA", "relative", 1);
    EXPECT_FALSE(ferdium_found(system));
    ::unsetenv("APPDATA");
    // The export still holds the entry from the first collection, so the empty map below shows
    // that a later call replaces old entries instead of keeping them.
    collect_ferdium_user_files(e, system);
    EXPECT_TRUE(e.user_files.empty()) << "without a data folder the export goes on without user files";
}

} // namespace
} // namespace ombrix
