#include "platform/gtk/launch_message.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::platform::gtk {
namespace {

using namespace std::string_literals;

TEST(LaunchMessage, EveryLaunchComesBackByteForByte)
{
    const SecondLaunch cases[] = {
        {{"/usr/bin/ombrix"}, "/home/ana"},
        {{"ombrix", "--service", "Mail", "--open=https://example.com/a?b=c#d"}, "/"},
        {{}, ""},
        // Arguments are bytes, not text: invalid UTF-8 and NUL bytes survive the trip.
        {{"ombrix", "\xff\xfe caf\xc3\xa9", "a\0b"s, ""}, "/tmp/\x80"},
    };
    for (const auto& launch : cases) {
        auto decoded = decode_launch(encode_launch(launch));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->args, launch.args);
        EXPECT_EQ(decoded->working_folder, launch.working_folder);
    }
}

TEST(LaunchMessage, EveryCutShortMessageIsIncompleteAndBytesAfterOneAreIgnored)
{
    std::string message = encode_launch({{"ombrix", "--quit"}, "/home/ana"});
    for (std::size_t n = 0; n < message.size(); ++n)
        EXPECT_EQ(decode_launch(message.substr(0, n)), std::unexpected(LaunchDecodeError::incomplete)) << n;
    auto decoded = decode_launch(message + "OMBL and more");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->args, (std::vector<std::string>{"ombrix", "--quit"}));
}

std::string u32(std::uint32_t v)
{
    return {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

TEST(LaunchMessage, BrokenMessagesAreMalformedNotWaitedFor)
{
    auto framed = [](const std::string& body) { return "OMBL" + u32(std::uint32_t(body.size())) + body; };
    const std::string cases[] = {
        "XMBL",                                                    // not our magic
        "OMX",                                                     // wrong from the third byte on
        "OMBL" + u32(LAUNCH_MESSAGE_MAX_BYTES + 1),                // a body over the limit
        framed(u32(LAUNCH_MAX_ARGS + 1)),                          // too many arguments
        framed(u32(1) + u32(10) + "short"),                        // an argument longer than the body
        framed(u32(0)),                                            // no working folder
        framed(u32(0) + u32(1) + "/" + "extra"),                   // bytes left inside the body
        framed(u32(2) + u32(1) + "a"),                             // fewer arguments than counted
    };
    for (const auto& bytes : cases)
        EXPECT_EQ(decode_launch(bytes), std::unexpected(LaunchDecodeError::malformed)) << testing::PrintToString(bytes);
}

} // namespace
} // namespace ombrix::platform::gtk
