#include "services/runtime_status.h"

#include "services/siphash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace ombrix {
namespace {

using namespace std::string_literals;

TEST(RuntimeStatusText, NeverOpenedServiceIsHibernatedWithEveryKeyInOrder)
{
    ServiceRuntime never("a1", {});
    EXPECT_EQ(runtime_status_json(never, true),
              R"({"id":"a1","status":"hibernated","unread":0,"attention":false,"title":"","favicon":null,)"
              R"("audio":false,"capturing":false,"sharing":false,"url":"","canBack":false,"canForward":false,)"
              R"("away":null,"crashed":false,"unresponsive":false,"warming":false,"failed":false})");
}

ServiceRuntime full_record()
{
    ServiceRuntime r("mail", {});
    r.status = ViewState::ready;
    r.unread = 12;
    r.attention = true;
    r.title = "Inbox \"12\"";
    r.favicon = "data:image/png;base64,AAAA";
    r.audio = true;
    r.capturing = true;
    r.sharing = true;
    r.url = "https://mail.example.com/inbox";
    r.can_back = true;
    r.can_forward = true;
    r.crashed = true;
    r.unresponsive = true;
    r.warming = true;
    r.failed_loads = 2;
    return r;
}

TEST(RuntimeStatusText, EveryFieldTakesItsKeyAndTheFaviconOnlyWhenAsked)
{
    auto r = full_record();
    EXPECT_EQ(runtime_status_json(r, true),
              R"({"id":"mail","status":"ready","unread":12,"attention":true,"title":"Inbox \"12\"",)"
              R"("favicon":"data:image/png;base64,AAAA","audio":true,"capturing":true,"sharing":true,)"
              R"("url":"https://mail.example.com/inbox","canBack":true,"canForward":true,"away":null,)"
              R"("crashed":true,"unresponsive":true,"warming":true,"failed":true})");
    EXPECT_EQ(runtime_status_json(r, false).find("favicon"), std::string::npos);
}

TEST(RuntimeStatusText, AwayAndFailedCertAppearOnlyWhenSet)
{
    ServiceRuntime r("s", {});
    r.status = ViewState::loading;
    r.away = Away{.host = "login.example.org", .full = "sso.login.example.org", .http = true};
    r.failed_cert = true;
    EXPECT_EQ(runtime_status_json(r, false),
              R"({"id":"s","status":"loading","unread":0,"attention":false,"title":"","audio":false,)"
              R"("capturing":false,"sharing":false,"url":"","canBack":false,"canForward":false,)"
              R"("away":{"host":"login.example.org","full":"sso.login.example.org","http":true},)"
              R"("crashed":false,"unresponsive":false,"warming":false,"failed":false,"failedCert":true})");
}

// Python 3.11's hash(bytes) under PYTHONHASHSEED=0 is SipHash-1-3 with both keys 0, taken as a signed number
// (an empty input is special-cased to 0 there, so it is left out).
TEST(SipHash13, MatchesPythonBytesHashWithSeedZero)
{
    struct Case {
        std::string bytes;
        std::int64_t python;
    };
    const Case cases[] = {
        {"a", 4644417185603328019},
        {"abcdefgh", 4574395652268504554},  // exactly one block
        {"abcdefghi", -532774252720507163}, // a block and one byte
        {"hello world, favicon", 6233397656830591401},
        {"\x01\0\0\0\0\0\0\0data:image/png;base64,AAAA\xff"s, -7429508833256177753},
        {std::string(8, '\0'), -4800647303603446203},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<std::int64_t>(siphash13(0, 0, c.bytes)), c.python) << c.bytes.size() << " bytes";
}

TEST(FaviconMark, PresenceAndTextAreFedAsTheFormatSays)
{
    EXPECT_EQ(static_cast<std::int64_t>(favicon_hash(std::string("data:image/png;base64,AAAA"))),
              -7429508833256177753);
    EXPECT_EQ(static_cast<std::int64_t>(favicon_hash(std::nullopt)), -4800647303603446203);
    // An empty favicon is present: it is not the same as none.
    EXPECT_NE(favicon_hash(std::string()), favicon_hash(std::nullopt));
}

TEST(FaviconMark, SentOnceThenOnlyWhenItChanges)
{
    std::optional<std::uint64_t> sent;
    struct Step {
        std::optional<std::string> favicon;
        bool include;
    };
    const Step steps[] = {
        {std::nullopt, true}, // the first status always carries it, null included
        {std::nullopt, false},
        {"data:a", true},
        {"data:a", false},
        {std::nullopt, true}, // present → absent: null once
        {std::nullopt, false},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(favicon_changed(steps[i].favicon, sent), steps[i].include) << "step " << i;
}

} // namespace
} // namespace ombrix
