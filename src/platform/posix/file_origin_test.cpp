// The origin of a downloaded file in its extended attributes, on a real file system of the test machine.

#include "platform/posix/file_origin.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ombrix::platform::posix {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with all it holds when the fixture goes.
struct Folder {
    Folder()
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array rather than
        // a pointer to a literal.
        char pattern[] = "/tmp/ombrix-origin-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder()
    {
        // With an error_code a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// nullopt stands for a missing attribute and for any other failed read, such as a value longer
// than the buffer.
std::optional<std::string> attribute(const fs::path& file, const char* name)
{
    char buffer[4096];
    auto n = ::getxattr(file.c_str(), name, buffer, sizeof buffer);
    if (n < 0)
        return std::nullopt;
    // Attribute values have no terminating zero, so the returned length has to bound the string.
    return std::string(buffer, static_cast<std::size_t>(n));
}

class FileOrigin : public testing::Test {
protected:
    void SetUp() override
    {
        file = dir.path / "report.pdf";
        // The unnamed stream closes at the end of this statement, so the content is written before
        // the probe below.
        std::ofstream(file) << "%PDF";
        if (::setxattr(file.c_str(), "user.ombrix.probe", "1", 1, 0) != 0)
            GTEST_SKIP() << "this file system keeps no user attributes";
        ::removexattr(file.c_str(), "user.ombrix.probe");
    }
    Folder dir;
    fs::path file;
};

TEST_F(FileOrigin, OriginAndReferrerAreSetAndNoSecondFileIsMade)
{
    auto marked = mark_file_origin(file, "https://files.example/r.pdf", "https://mail.example/inbox");
    ASSERT_TRUE(marked.has_value()) << marked.error();
    EXPECT_TRUE(*marked);
    EXPECT_EQ(attribute(file, "user.xdg.origin.url"), "https://files.example/r.pdf");
    EXPECT_EQ(attribute(file, "user.xdg.referrer.url"), "https://mail.example/inbox");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST_F(FileOrigin, AnExistingOriginIsKeptWithItsReferrer)
{
    // The length 22 counts the characters of the address without the terminating zero; one more
    // would make the comparison below fail.
    ASSERT_EQ(::setxattr(file.c_str(), "user.xdg.origin.url", "https://first.example/", 22, 0), 0);
    auto marked = mark_file_origin(file, "https://second.example/", "https://page.example/");
    ASSERT_TRUE(marked.has_value());
    EXPECT_FALSE(*marked);
    EXPECT_EQ(attribute(file, "user.xdg.origin.url"), "https://first.example/");
    // The second referrer is dropped as well, because the call returns before either write.
    EXPECT_EQ(attribute(file, "user.xdg.referrer.url"), std::nullopt);
}

TEST_F(FileOrigin, WithoutAddressesNothingIsSetAndAMissingFileIsAnError)
{
    auto marked = mark_file_origin(file, std::nullopt, std::nullopt);
    ASSERT_TRUE(marked.has_value());
    // The call succeeded, yet with neither address given there was nothing to write.
    EXPECT_EQ(attribute(file, "user.xdg.origin.url"), std::nullopt);
    auto missing = mark_file_origin(dir.path / "gone.pdf", "https://x.example/", std::nullopt);
    ASSERT_FALSE(missing.has_value());
    // The probe fails with ENOENT rather than ENODATA, so this is an error and not an unmarked
    // file. The text also shows the lowered first letter.
    EXPECT_EQ(missing.error(), "no such file or directory");
}

} // namespace
} // namespace ombrix::platform::posix
