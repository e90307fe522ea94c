/*
 * Runs the autostart facility against a temporary folder tree and compares the files it leaves,
 * byte for byte where the format matters. Each test builds its own `Folders`, so none touches the
 * real user's configuration or depends on another. The cases cover escaping, permissions, links,
 * folders in the way, masking of system entries and refused names.
 */
#include "platform/posix/xdg_autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::platform::posix {
namespace {

namespace fs = std::filesystem;

// `home` and `system` are only paths until a test creates them, so a first `enable` also has to
// make the missing folders.
struct Folders {
    Folders()
    {
        std::string pattern = (fs::temp_directory_path() / "autostart-XXXXXX").string();
        // mkdtemp fills in the X's inside the string's own buffer, hence the mutable data().
        root = ::mkdtemp(pattern.data());
        home = root / "config";
        system = root / "xdg";
    }
    ~Folders() { fs::remove_all(root); }
    // The first system folder does not exist, so `disable` has to look past it to find an entry in
    // the second.
    XdgAutostart facility() const { return XdgAutostart(home, {root / "missing", system}); }
    fs::path root;
    fs::path home;
    fs::path system;
};

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& path, const std::string& text)
{
    // Parents are created first because an ofstream does not make folders; the unnamed stream
    // closes at the end of its statement, so a later read sees the text.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(XdgAutostart, WritesAnEntryThatRunsTheProgram)
{
    Folders f;
    // The command is passed with its quotes; the entry gets a path that has been unquoted and
    // quoted anew.
    ASSERT_TRUE(f.facility().enable("Ombrix", "\"/usr/bin/ombrix\""));
    fs::path entry = f.home / "autostart" / "Ombrix.desktop";
    EXPECT_EQ(read(entry), "[Desktop Entry]\nType=Application\nName=Ombrix\nExec=\"/usr/bin/ombrix\"\n");
    struct stat st {};
    ASSERT_EQ(::stat(entry.c_str(), &st), 0);
    // 0600 is the mode mkstemp gives the temporary file, and the rename keeps it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((f.home / "autostart").c_str(), &st), 0);
    // 0700 comes from the mkdir call in `make_folder`.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing else is left in the folder: the temporary file became the entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.home / "autostart"), fs::directory_iterator()), 1);
}

TEST(XdgAutostart, QuotesAndEscapesThePathForTheExecKey)
{
    // The C++ literals double each backslash again: `\\\\$HOME` in the source is `\\$HOME` in the
    // file, and the eight in the `a\b` row are four.
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/My Apps/ombrix", "Exec=\"/opt/My Apps/ombrix\""},
        {"/opt/100%/ombrix", "Exec=\"/opt/100%%/ombrix\""},
        {"/opt/$HOME/ombrix", "Exec=\"/opt/\\\\$HOME/ombrix\""},
        {"/opt/a\\b/ombrix", "Exec=\"/opt/a\\\\\\\\b/ombrix\""},
        {"/opt/`x`/ombrix", "Exec=\"/opt/\\\\`x\\\\`/ombrix\""},
    };
    for (const auto& c : cases) {
        std::string text = autostart_entry_text("Ombrix", c.path);
        // The added newline ties the match to the end of the line, so trailing text after the
        // closing quote would fail.
        EXPECT_NE(text.find(std::string(c.exec) + "\n"), std::string::npos) << c.path << "\n" << text;
    }
}

TEST(XdgAutostart, RefusesAPathWithAQuoteOrNulOrNothing)
{
    Folders f;
    // The explicit length 10 keeps the zero byte inside the string; without it the literal would
    // end there.
    for (std::string command : {std::string("\"/opt/a\"b/ombrix\""), std::string("\"/opt/a\0b\"", 10), std::string("\"\"")}) {
        auto answer = f.facility().enable("Ombrix", command);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), BAD_PROGRAM_PATH);
    }
    // The refusal comes before any writing, so no entry appears.
    EXPECT_FALSE(fs::exists(f.home / "autostart" / "Ombrix.desktop"));
}

TEST(XdgAutostart, AFileWhereTheFolderBelongsIsAnError)
{
    Folders f;
    // Puts a regular file at the very path where the autostart folder would go.
    write(f.home / "autostart", "not a folder");
    auto answer = f.facility().enable("Ombrix", "\"/usr/bin/ombrix\"");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), (f.home / "autostart").string() + " is a file, not a folder");
    EXPECT_EQ(read(f.home / "autostart"), "not a folder");
}

TEST(XdgAutostart, TurningOffRemovesTheEntryAndAMissingOneIsFine)
{
    Folders f;
    auto facility = f.facility();
    // Nothing exists yet, not even the autostart folder, and that is still a success.
    EXPECT_TRUE(facility.disable("Ombrix"));
    ASSERT_TRUE(facility.enable("Ombrix", "\"/usr/bin/ombrix\""));
    EXPECT_TRUE(facility.disable("Ombrix"));
    EXPECT_FALSE(fs::exists(f.home / "autostart" / "Ombrix.desktop"));
    // Only the entry goes; the folder may hold other programs' entries.
    EXPECT_TRUE(fs::is_directory(f.home / "autostart"));
}

TEST(XdgAutostart, ALinkIsRemovedAndItsTargetKept)
{
    Folders f;
    write(f.root / "elsewhere.desktop", "kept");
    fs::create_directories(f.home / "autostart");
    fs::create_symlink(f.root / "elsewhere.desktop", f.home / "autostart" / "Ombrix.desktop");
    EXPECT_TRUE(f.facility().disable("Ombrix"));
    // Asks about the link itself, as a plain exists would follow it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.home / "autostart" / "Ombrix.desktop")));
    EXPECT_EQ(read(f.root / "elsewhere.desktop"), "kept");

    // Turning on over a link replaces the link, not the file it points to.
    fs::create_symlink(f.root / "elsewhere.desktop", f.home / "autostart" / "Ombrix.desktop");
    ASSERT_TRUE(f.facility().enable("Ombrix", "\"/usr/bin/ombrix\""));
    EXPECT_FALSE(fs::is_symlink(f.home / "autostart" / "Ombrix.desktop"));
    EXPECT_EQ(read(f.root / "elsewhere.desktop"), "kept");
}

TEST(XdgAutostart, AFolderIsNeverRemoved)
{
    Folders f;
    // A folder bearing the entry's name: `disable` has to refuse it before trying to unlink.
    fs::create_directories(f.home / "autostart" / "Ombrix.desktop");
    auto answer = f.facility().disable("Ombrix");
    ASSERT_FALSE(answer);
    EXPECT_TRUE(fs::is_directory(f.home / "autostart" / "Ombrix.desktop"));
}

TEST(XdgAutostart, ASystemEntryIsMaskedForThisUserAndLeftInPlace)
{
    Folders f;
    // Stands in the second system folder, behind the missing one.
    write(f.system / "autostart" / "Ombrix.desktop", "[Desktop Entry]\nExec=/usr/bin/ombrix\n");
    ASSERT_TRUE(f.facility().disable("Ombrix"));
    // The mask names no program, since a hidden entry is not started.
    EXPECT_EQ(read(f.home / "autostart" / "Ombrix.desktop"),
              "[Desktop Entry]\nType=Application\nName=Ombrix\nHidden=true\n");
    EXPECT_EQ(read(f.system / "autostart" / "Ombrix.desktop"), "[Desktop Entry]\nExec=/usr/bin/ombrix\n");
    // Turning on again replaces the mask with a working entry.
    ASSERT_TRUE(f.facility().enable("Ombrix", "\"/usr/bin/ombrix\""));
    // The rename replaces the whole file, so no line of the mask is left over.
    EXPECT_EQ(read(f.home / "autostart" / "Ombrix.desktop").find("Hidden"), std::string::npos);
}

TEST(XdgAutostart, ANameThatWouldLeaveTheFolderIsRefused)
{
    Folders f;
    // The empty name and ".." are refused as such, the other two for their slash, in both
    // directions.
    for (const char* name : {"", "..", "../evil", "a/b"}) {
        EXPECT_FALSE(f.facility().enable(name, "\"/usr/bin/ombrix\"")) << name;
        EXPECT_FALSE(f.facility().disable(name)) << name;
    }
    EXPECT_FALSE(fs::exists(f.root / "evil.desktop"));
}

} // namespace
} // namespace ombrix::platform::posix
