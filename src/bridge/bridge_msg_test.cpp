#include "bridge/bridge_msg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::bridge {
namespace {

struct ReadsAs {
    std::string text; // the arguments' JSON text
    BridgeMsg expected;
};

class MessagesThatRead : public testing::TestWithParam<ReadsAs> {};

TEST_P(MessagesThatRead, ReadFromTextAndFromTheParsedValue)
{
    const auto& c = GetParam();
    auto from_text = read_bridge_args(c.text);
    ASSERT_TRUE(from_text) << from_text.error();
    EXPECT_EQ(*from_text, c.expected);
    auto parsed = json::parse(c.text);
    ASSERT_TRUE(parsed);
    auto from_value = read_bridge_msg(parsed->at("msg"));
    ASSERT_TRUE(from_value) << from_value.error();
    EXPECT_EQ(*from_value, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    DefaultsAndUnknownMembers, MessagesThatRead,
    testing::Values(
        ReadsAs{R"({"msg":{"kind":"nav","title":5,"on":"x","n":-1}})", Nav{}},
        ReadsAs{R"({"msg":{"title":"Hi","kind":"notify"}})", Notify{.title = "Hi"}},
        ReadsAs{R"({"msg":{"kind":"notify","title":"T","body":"B","id":999999,"data":"{\"a\":1}","silent":true,"tag":"t"}})",
                Notify{"T", "B", 999999u, std::string(R"({"a":1})"), true, "t"}},
        ReadsAs{R"({"msg":{"kind":"notify","title":"T","id":null,"data":null}})", Notify{.title = "T"}},
        ReadsAs{R"({"msg":{"kind":"closeNotify","id":4}})", CloseNotify{"", 4}},
        ReadsAs{R"({"msg":{"kind":"unread"}})", Unread{}},
        ReadsAs{R"({"msg":{"kind":"unread","n":null}})", Unread{}},
        ReadsAs{R"({"msg":{"kind":"unread","n":4294967295}})", Unread{4294967295u}},
        ReadsAs{R"({"msg":{"kind":"unread","n":0}})", Unread{0u}},
        ReadsAs{R"({"msg":{"kind":"capture","on":true}})", Capture{true, false, 0}},
        ReadsAs{R"({"msg":{"kind":"capture","on":false,"screen":true,"sub":3}})", Capture{false, true, 3}},
        ReadsAs{R"({"msg":{"kind":"draft","on":true,"sub":7}})", Draft{true, 7}},
        ReadsAs{R"({"msg":{"kind":"picked","selector":null}})", Picked{}},
        ReadsAs{R"({"msg":{"kind":"picked"}})", Picked{}},
        ReadsAs{R"({"msg":{"kind":"picked","selector":"#a > b"}})", Picked{std::string("#a > b")}},
        ReadsAs{R"({"msg":{"kind":"caps","rtc":true}})", Caps{true, std::nullopt}},
        ReadsAs{R"({"msg":{"kind":"caps","rtc":false,"pk":true}})", Caps{false, true}},
        ReadsAs{R"({"msg":{"kind":"shortcut","combo":"mod+hold"}})", Shortcut{"mod+hold"}},
        ReadsAs{R"({"msg":{"kind":"favicon","url":"data:image/png;base64,AA=="}})", Favicon{"data:image/png;base64,AA=="}},
        ReadsAs{R"({"msg":{"kind":"pill","action":"hello"}})", Pill{"hello"}},
        ReadsAs{R"({"msg":{"kind":"ownDark","on":true}})", OwnDark{true}},
        ReadsAs{R"({"msg":{"kind":"selection","text":""}})", Selection{""}},
        ReadsAs{R"({"msg":{"kind":"scriptError","name":"TypeError"}})", ScriptError{"TypeError"}},
        // Other members of the arguments are not the message's.
        ReadsAs{R"({"other":{"kind":"kind"},"msg":{"kind":"nav"}})", Nav{}},
        // A repeated member the kind does not know changes nothing.
        ReadsAs{R"({"msg":{"kind":"nav","x":1,"x":2}})", Nav{}},
        ReadsAs{R"({"msg":{"kind":"unread","n":1,"deep":{"n":1,"n":2}}})", Unread{1u}}));

class MessagesThatDoNotRead : public testing::TestWithParam<std::string> {};

TEST_P(MessagesThatDoNotRead, AreAnErrorValue)
{
    auto read = read_bridge_args(GetParam());
    ASSERT_FALSE(read) << kind_name(*read);
    EXPECT_FALSE(read.error().empty());
}

INSTANTIATE_TEST_SUITE_P(
    KindAndShape, MessagesThatDoNotRead,
    testing::Values(R"({"msg":{"title":"x"}})", R"({"msg":{"kind":"Nav"}})", R"({"msg":{"kind":null}})",
                    R"({"msg":{"kind":3}})", R"({"msg":[]})", R"({"msg":"nav"})", R"({"nomsg":{"kind":"nav"}})",
                    R"([{"kind":"nav"}])", R"({"msg":{"kind":"nav"}} x)", R"({"msg":{"kind":"nav"})", ""));

INSTANTIATE_TEST_SUITE_P(
    MissingAndNull, MessagesThatDoNotRead,
    testing::Values(R"({"msg":{"kind":"closeNotify","tag":"t"}})", R"({"msg":{"kind":"capture"}})",
                    R"({"msg":{"kind":"capture","sub":1}})", R"({"msg":{"kind":"notify"}})",
                    R"({"msg":{"kind":"notify","title":null}})", R"({"msg":{"kind":"notify","title":"T","body":null}})",
                    R"({"msg":{"kind":"notify","title":"T","silent":null}})",
                    R"({"msg":{"kind":"capture","on":true,"sub":null}})", R"({"msg":{"kind":"caps"}})",
                    R"({"msg":{"kind":"shortcut"}})", R"({"msg":{"kind":"selection","text":null}})"));

INSTANTIATE_TEST_SUITE_P(
    Counts, MessagesThatDoNotRead,
    testing::Values(R"({"msg":{"kind":"unread","n":4294967296}})", R"({"msg":{"kind":"unread","n":-1}})",
                    R"({"msg":{"kind":"unread","n":1.5}})", R"({"msg":{"kind":"unread","n":1.0}})",
                    R"({"msg":{"kind":"unread","n":"3"}})", R"({"msg":{"kind":"unread","n":1e400}})",
                    R"({"msg":{"kind":"unread","n":18446744073709551616}})",
                    R"({"msg":{"kind":"closeNotify","id":-0}})", R"({"msg":{"kind":"draft","on":true,"sub":true}})"));

INSTANTIATE_TEST_SUITE_P(
    OtherTypes, MessagesThatDoNotRead,
    testing::Values(R"({"msg":{"kind":"notify","title":5}})", R"({"msg":{"kind":"notify","title":"T","silent":"true"}})",
                    R"({"msg":{"kind":"caps","rtc":true,"pk":1}})", R"({"msg":{"kind":"picked","selector":false}})",
                    R"({"msg":{"kind":"ownDark","on":0}})", R"({"msg":{"kind":"pill","action":["home"]}})"));

// Repeats only matter in a text: the parsed form has already kept one of them.
INSTANTIATE_TEST_SUITE_P(
    RepeatedInText, MessagesThatDoNotRead,
    testing::Values(R"({"msg":{"kind":"nav","kind":"nav"}})", R"({"msg":{"kind":"unread","kind":"nav"}})",
                    R"({"msg":{"kind":"unread","n":1,"n":2}})", R"({"msg":{"kind":"notify","title":"a","title":"b"}})",
                    R"({"msg":{"kind":"nav"},"msg":{"kind":"nav"}})"));

TEST(ParsedMessages, AreOnlyObjects)
{
    for (const char* text : {"null", "[]", "\"nav\"", "3"}) {
        auto value = json::parse(text);
        ASSERT_TRUE(value);
        EXPECT_FALSE(read_bridge_msg(*value)) << text;
    }
}

TEST(KindNames, AreTheTextsThatRead)
{
    for (std::string kind : {"notify", "closeNotify", "shortcut", "favicon", "picked", "unread", "capture", "draft",
                             "nav", "pill", "caps", "ownDark", "selection", "scriptError"}) {
        // The smallest message of each kind, its required members filled in.
        json::Value msg = {{"kind", kind},   {"title", ""}, {"id", 1},  {"combo", ""}, {"url", ""}, {"on", true},
                           {"action", ""}, {"rtc", true}, {"text", ""}, {"name", ""}};
        auto read = read_bridge_msg(msg);
        ASSERT_TRUE(read) << kind << ": " << read.error();
        EXPECT_EQ(kind_name(*read), kind);
    }
}

} // namespace
} // namespace ombrix::bridge
