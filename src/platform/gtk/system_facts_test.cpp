/*
 * Checks the system texts at three levels: the os-release parser on literal texts, the file lookup
 * on a temporary folder, and the kernel and WebKitGTK versions on the machine that runs the test.
 * The last two differ between machines, so their form and lower bound are checked and not a fixed
 * value.
 */
#include "platform/gtk/system_facts.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace ombrix::platform::gtk {
namespace {

namespace fs = std::filesystem;

TEST(OsRelease, ThePrettyNameAsTheShellWouldReadIt)
{
    struct Case {
        const char* text;
        // A std::string, so that the comparison is of contents and not of pointers.
        std::string name;
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40 (Workstation Edition)'", "Fedora Linux 40 (Workstation Edition)"},
        {"PRETTY_NAME=Alpine", "Alpine"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"", "Say \"hi\" \\ $HOME"},
        {"  PRETTY_NAME=\"Padded\"  \r\n", "Padded"},
        // The last assignment counts, as in the shell; a commented one is none.
        {"PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"", "second"},
        {"# PRETTY_NAME=\"commented\"\nNAME=x", "Linux"},
        {"NAME=\"No pretty name\"", "Linux"},
        {"PRETTY_NAME=\"\"", "Linux"},
        {"", "Linux"},
        // Control characters never reach a report.
        {"PRETTY_NAME=\"Bell\x07 and\x1b[31m escape\"", "Bell and[31m escape"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os_release_pretty_name(c.text), c.name) << c.text;

    // A long name is cut on a character boundary: "é" is two bytes and would straddle byte 128.
    std::string long_name = std::string(127, 'a') + "\xc3\xa9" + std::string(50, 'b');
    // The two bytes of "é" have indices 127 and 128. A cut at 128 would keep the first without the
    // second, so the limit moves back to 127.
    EXPECT_EQ(os_release_pretty_name("PRETTY_NAME=\"" + long_name + "\""), std::string(127, 'a'));
}

TEST(OsRelease, TheFileOfEtcElseTheOneOfTheSystemElseNone)
{
    char pattern[] = "/tmp/ombrix-os-release-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    fs::path folder = ::mkdtemp(pattern);
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the reader opens it.
    auto write = [](const fs::path& path, std::string_view text) { std::ofstream(path) << text; };
    fs::path etc = folder / "etc-os-release";
    fs::path lib = folder / "lib-os-release";

    EXPECT_EQ(read_os_release_name(etc, lib), std::nullopt);
    write(lib, "PRETTY_NAME=\"From lib\"\n");
    EXPECT_EQ(read_os_release_name(etc, lib), "From lib");
    write(etc, "PRETTY_NAME=\"From etc\"\n");
    EXPECT_EQ(read_os_release_name(etc, lib), "From etc");
    // A folder where the file should be is passed over.
    fs::remove(etc);
    // A folder can be opened as a stream on Linux but fails when read, which exercises the second
    // check of the reader and not the first.
    fs::create_directory(etc);
    EXPECT_EQ(read_os_release_name(etc, lib), "From lib");
    fs::remove_all(folder);
}

TEST(OsVersion, TheDistributionAndTheKernelEachAloneWhenTheOtherIsUnknown)
{
    const std::optional<std::string> debian = "Debian GNU/Linux 12 (bookworm)";
    const std::optional<std::string> kernel = "6.1.0-18-amd64";
    EXPECT_EQ(os_version_text(debian, kernel), "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64");
    EXPECT_EQ(os_version_text(debian, std::nullopt), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(os_version_text(std::nullopt, kernel), "Linux 6.1.0-18-amd64");
    EXPECT_EQ(os_version_text(std::nullopt, std::nullopt), "unknown");
    auto running = kernel_release();
    ASSERT_TRUE(running.has_value());
    EXPECT_FALSE(running->empty());
}

TEST(WebKitVersion, NamesTheLibraryThatRunsAtLeastAsNewAsTheOneBuiltAgainst)
{
    std::string text = webkit_version_text();
    unsigned major = 0, minor = 0, micro = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "WebKitGTK %u.%u.%u", &major, &minor, &micro), 3) << text;
    // sscanf ignores what follows the third number; building the text again shows that nothing
    // does.
    EXPECT_EQ(text, "WebKitGTK " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(micro));
    // Major and minor become one number, so 2.50 is 2050 and compares above 2.48 as 2048. The
    // micro version is left out.
    EXPECT_GE(major * 1000 + minor, unsigned(WEBKIT_MAJOR_VERSION * 1000 + WEBKIT_MINOR_VERSION));
}

} // namespace
} // namespace ombrix::platform::gtk
