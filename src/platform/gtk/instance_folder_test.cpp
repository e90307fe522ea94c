/*
 * Tries the folder choice on real directories below a fresh temporary root. The environment is a
 * map wrapped in a lookup function, so the process's own variables stay untouched. TMPDIR points
 * at the root, which puts the fallback folder inside it and lets the destructor remove everything
 * together.
 */
#include "platform/gtk/instance_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix::platform::gtk {
namespace {

namespace fs = std::filesystem;

class InstanceFolderTest : public ::testing::Test {
protected:
    InstanceFolderTest()
    {
        char pattern[] = "/tmp/ombrix-folder-test-XXXXXX";
        m_root = ::mkdtemp(pattern);
    }
    ~InstanceFolderTest() override { fs::remove_all(m_root); }

    fs::path make_folder(const std::string& name, mode_t mode)
    {
        auto path = m_root / name;
        // The mode is set in a separate step because the umask would otherwise take bits away from
        // it.
        fs::create_directory(path);
        ::chmod(path.c_str(), mode);
        return path;
    }

    posix::Env env(std::map<std::string, std::string> values)
    {
        // emplace keeps a TMPDIR that the caller gave and adds the root only when there is none.
        values.emplace("TMPDIR", m_root.string());
        // The map is captured by value, so the lookup still works after this call has returned.
        return [values](std::string_view name) -> std::optional<std::string> {
            auto it = values.find(std::string(name));
            return it == values.end() ? std::nullopt : std::optional(it->second);
        };
    }

    // Repeats the naming rule of instance_socket_folder, so the two must change together.
    fs::path fallback() const { return m_root / ("ombrix-" + std::to_string(::geteuid())); }

    fs::path m_root;
};

TEST_F(InstanceFolderTest, APrivateRuntimeFolderIsUsedAndAnyOtherFallsBackToAPrivateFolderOfOurOwn)
{
    auto runtime = make_folder("runtime", 0700);
    auto shared = make_folder("shared", 0755);
    struct Case {
        std::map<std::string, std::string> values;
        fs::path expected;
    };
    // The first fallback case creates the folder; the later ones find it there and must accept it
    // again.
    const Case cases[] = {
        {{{"XDG_RUNTIME_DIR", runtime.string()}}, runtime},
        {{{"XDG_RUNTIME_DIR", shared.string()}}, fallback()},      // others may enter it
        {{{"XDG_RUNTIME_DIR", "relative/run"}}, fallback()},       // not absolute
        {{{"XDG_RUNTIME_DIR", ""}}, fallback()},
        {{{"XDG_RUNTIME_DIR", (m_root / "missing").string()}}, fallback()},
        {{}, fallback()},
    };
    for (const auto& c : cases) {
        auto folder = instance_socket_folder(env(c.values), ::geteuid());
        ASSERT_TRUE(folder.has_value()) << folder.error();
        EXPECT_EQ(*folder, c.expected);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fallback().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceFolderTest, AFallbackFolderThatOthersCanEnterOrThatIsALinkIsRefused)
{
    auto target = make_folder("elsewhere", 0700);
    // The target is ours and has mode 0700, so being a link is the only reason left for a refusal.
    fs::create_directory_symlink(target, fallback());
    auto linked = instance_socket_folder(env({}), ::geteuid());
    EXPECT_FALSE(linked.has_value());

    // This removes the link and not its target, freeing the name for a real folder with mode 0755.
    fs::remove(fallback());
    make_folder(fallback().filename().string(), 0755);
    auto open_to_all = instance_socket_folder(env({}), ::geteuid());
    ASSERT_FALSE(open_to_all.has_value());
    EXPECT_NE(open_to_all.error().find(fallback().string()), std::string::npos);
}

TEST_F(InstanceFolderTest, AFolderOfAnotherUserIsNotPrivateToUs)
{
    auto runtime = make_folder("runtime", 0700);
    EXPECT_TRUE(folder_is_private(runtime, ::geteuid(), false));
    // Asking for the next uid tests the owner check without needing a folder that belongs to
    // someone else.
    EXPECT_FALSE(folder_is_private(runtime, ::geteuid() + 1, false));
    EXPECT_FALSE(folder_is_private(m_root / "missing", ::geteuid(), false));
}

} // namespace
} // namespace ombrix::platform::gtk
