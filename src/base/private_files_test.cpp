/*
 * Runs the folder and file functions against a real temporary directory and reads the resulting
 * modes back with stat. The fixture gives each test a fresh root and removes it afterwards. Some
 * tests change the umask, which belongs to the whole process, so they put the old one back before
 * ending.
 */
#include "base/private_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {
namespace {

namespace fs = std::filesystem;

// Keeps the permission bits together with setuid, setgid and sticky, dropping the file type so
// that the result compares directly with an octal mode.
mode_t mode_of(const fs::path& path)
{
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class PrivateFilesTest : public testing::Test {
protected:
    // mkdtemp fills in the X's in place, so `pattern` holds the real name afterwards. It makes the
    // folder 0700; widening it to 0755 lets a test see whether an existing ancestor was wrongly
    // narrowed.
    void SetUp() override
    {
        std::string pattern = (fs::path(testing::TempDir()) / "ombrix-private-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        ::chmod(m_root.c_str(), 0755);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
};

TEST_F(PrivateFilesTest, MissingFoldersAreMadeForTheUserAloneWhateverTheUmask)
{
    // The umask 0277 turns 0700 into 0500, so without the chmod after each mkdir an ordinary user
    // could not create the next folder inside.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        // A separate name per umask, so that every round starts with folders that do not exist.
        const fs::path top = m_root / ("m" + std::to_string(mask));
        mode_t old_mask = ::umask(mask);
        auto made = create_private_folders(top / "a" / "b");
        auto again = create_private_folders(top / "a" / "b");
        ::umask(old_mask);
        EXPECT_FALSE(made) << made.message();
        EXPECT_FALSE(again) << "an existing folder is fine";
        for (const auto& folder : {top, top / "a", top / "a" / "b"})
            EXPECT_EQ(mode_of(folder), 0700u) << folder;
    }
    EXPECT_EQ(mode_of(m_root), 0755u) << "an ancestor that existed is left as it was";
}

TEST_F(PrivateFilesTest, FolderInThePlaceOfAFileFails)
{
    const fs::path file = m_root / "file";
    ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600));
    // The two calls fail by different routes: the file itself is found not to be a directory,
    // while for a path below it stat fails with ENOTDIR.
    EXPECT_TRUE(create_private_folders(file));
    EXPECT_TRUE(create_private_folders(file / "below"));
}

TEST_F(PrivateFilesTest, FilesOpenedForWritingAreTheUsersAlone)
{
    struct Case {
        const char* name;
        mode_t before; // 0: no file yet
        int flags;
        mode_t after;
    };
    const Case cases[] = {
        {"new file", 0, O_WRONLY | O_CREAT | O_EXCL, 0600},
        {"appended log of an older version", 0644, O_WRONLY | O_APPEND | O_CREAT, 0600},
        {"truncated file", 0666, O_WRONLY | O_CREAT | O_TRUNC, 0600},
        {"read only: left alone", 0644, O_RDONLY, 0644},
    };
    // With no umask, the modes seen afterwards come from the function under test and not from bits
    // the process happened to mask.
    mode_t old_mask = ::umask(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_root / c.name;
        // The earlier mode is set by chmod, which the umask does not affect; the file is closed
        // again so that the function opens it by itself.
        if (c.before != 0) {
            ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
            ::chmod(path.c_str(), c.before);
        }
        int fd = open_private_file(path, c.flags);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(mode_of(path), c.after);
    }
    ::umask(old_mask);
}

TEST_F(PrivateFilesTest, ExistingFoldersAreNarrowed)
{
    const fs::path folder = m_root / "config";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    EXPECT_TRUE(make_folder_private(folder));
    EXPECT_EQ(mode_of(folder), 0700u);

    const fs::path file = m_root / "not-a-folder";
    ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0644));
    ::chmod(file.c_str(), 0644);
    // True here means that there was nothing to narrow, so a plain file and a missing path both
    // count as success.
    EXPECT_TRUE(make_folder_private(file));
    EXPECT_EQ(mode_of(file), 0644u) << "only folders are narrowed";
    EXPECT_TRUE(make_folder_private(m_root / "missing"));
    EXPECT_FALSE(fs::exists(m_root / "missing")) << "nothing is made";
}

} // namespace
} // namespace ombrix
