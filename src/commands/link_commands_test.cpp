/*
 * Sends addresses through the open_link command and looks at what reaches the simulated opener.
 * The opener records its calls in order, so one comparison at the end proves both that the
 * built-in addresses were passed on unchanged and that no refused one got through.
 */
#include "commands/link_commands.h"

#include "commands/commands_test_fixture.h"

#include <gtest/gtest.h>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

std::vector<std::string> addresses(CommandsFixture& f)
{
    std::vector<std::string> out;
    for (const auto& c : f.system.sim_opener().calls())
        out.push_back(c.address);
    return out;
}

TEST(OpenLink, OnlyTheBuiltInAddressesOpenByteForByte)
{
    CommandsFixture f;
    for (auto url : OUTSIDE_LINKS)
        EXPECT_EQ(f.call("open_link", R"({"url":")" + std::string(url) + R"("})"), Answer("null")) << url;
    // Near misses of the built-in addresses: a trailing slash, upper case, a trailing space,
    // another scheme and another mail address.
    const char* refused[] = {"https://ombrix.app/", "HTTPS://ombrix.app", "https://ombrix.app/changelog ",
                             "file:///etc/passwd", "mailto:someone@else.example"};
    for (const char* url : refused)
        EXPECT_EQ(f.call("open_link", R"({"url":")" + std::string(url) + R"("})"),
                  Answer(std::unexpected(std::string(OPEN_LINK_REFUSED))))
            << url;
    EXPECT_EQ(addresses(f), std::vector<std::string>(OUTSIDE_LINKS.begin(), OUTSIDE_LINKS.end()));

    // An address on the list can still fail to open; the opener's own text is then the answer, not
    // OPEN_LINK_REFUSED.
    f.system.sim_opener().fail_with("no program for mailto");
    EXPECT_EQ(f.call("open_link", R"({"url":"mailto:hello@ombrix.app"})"),
              Answer(std::unexpected(std::string("no program for mailto"))));
}

} // namespace
} // namespace ombrix::commands
