/*
 * Pins down by example when a frame is labelled as foreign, how repeated events are held back
 * within a minute, and how a sender's name is tidied for display. The label cases form a table run
 * through one parameterised test, split into frames that get no label and frames that get one. The
 * two limiters are handed their instants as arguments, so the tests step through minutes without
 * waiting.
 */
#include "bridge/intake_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::bridge {
namespace {

using namespace std::chrono_literals;

struct FrameCase {
    std::string service;
    std::optional<std::string> recorded;
    std::optional<std::string> current;
    std::optional<std::string> origin;
    std::optional<std::string> label; // none: the page's own frame
};

class FrameLabels : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameLabels, TellThePagesOwnFramesFromForeignOnes)
{
    const auto& c = GetParam();
    EXPECT_EQ(frame_label(c.service, c.recorded, c.current, c.origin), c.label);
}

const std::string MAIL = "https://mail.example.com/";

// Hosts may differ as long as the site is the same: chat.example.com belongs with
// mail.example.com, and c.b.co.uk with a.b.co.uk, since co.uk is a public suffix and b.co.uk the
// site.
INSTANTIATE_TEST_SUITE_P(
    Own, FrameLabels,
    testing::Values(FrameCase{MAIL, std::nullopt, std::nullopt, "https://mail.example.com", std::nullopt},
                    FrameCase{MAIL, std::nullopt, std::nullopt, "https://chat.example.com", std::nullopt},
                    // The page moved to another site: its own origin is that of its address.
                    FrameCase{MAIL, "https://login.other.net/a", std::nullopt, "https://login.other.net", std::nullopt},
                    FrameCase{MAIL, "https://x.invalid/", "https://app.other.net:8443/b", "https://app.other.net:8443",
                              std::nullopt},
                    FrameCase{"http://intranet:8080/", std::nullopt, std::nullopt, "http://intranet:8080", std::nullopt},
                    FrameCase{"https://a.b.co.uk/", std::nullopt, std::nullopt, "https://c.b.co.uk", std::nullopt}));

// The label is the bare host, without scheme or port. An origin that is absent, "null" or without
// a host falls back to the general wording.
INSTANTIATE_TEST_SUITE_P(
    Foreign, FrameLabels,
    testing::Values(FrameCase{MAIL, std::nullopt, std::nullopt, std::nullopt, "an embedded page"},
                    FrameCase{MAIL, "https://mail.example.com/", std::nullopt, "https://ads.other.net", "ads.other.net"},
                    FrameCase{MAIL, std::nullopt, std::nullopt, "null", "an embedded page"},
                    // An http frame is not the site of an https service, nor is another port.
                    FrameCase{MAIL, std::nullopt, std::nullopt, "http://mail.example.com", "mail.example.com"},
                    FrameCase{MAIL, std::nullopt, std::nullopt, "https://mail.example.com:8443", "mail.example.com"},
                    // Two sites under one two-label public suffix.
                    FrameCase{"https://a.b.co.uk/", std::nullopt, std::nullopt, "https://c.d.co.uk", "c.d.co.uk"},
                    FrameCase{"https://10.0.0.1/", std::nullopt, std::nullopt, "https://10.0.0.2", "10.0.0.2"},
                    FrameCase{MAIL, std::nullopt, std::nullopt, "data:text/html,x", "an embedded page"}));

TEST(OncePerMinute, LetsOneLineAMinuteThroughPerKey)
{
    OncePerMinute once;
    Instant t0{};
    EXPECT_TRUE(once.allow("refused svc-a", t0));
    EXPECT_FALSE(once.allow("refused svc-a", t0 + 59s));
    EXPECT_TRUE(once.allow("refused svc-b", t0 + 59s));
    // The refused try at 59 s did not restart the minute; only a line let through does.
    EXPECT_TRUE(once.allow("refused svc-a", t0 + 60s));
    EXPECT_FALSE(once.allow("refused svc-a", t0 + 119s));
    EXPECT_FALSE(once.allow("refused svc-b", t0 + 118s));
    EXPECT_TRUE(once.allow("refused svc-b", t0 + 119s));
}

TEST(FloodCounts, TheThirdWithinSixtySecondsTriggersAndStartsAgain)
{
    FloodCounts counts;
    Instant t0{};
    EXPECT_FALSE(counts.count("svc-a", t0));
    EXPECT_FALSE(counts.count("svc-b", t0 + 1s));
    EXPECT_FALSE(counts.count("svc-a", t0 + 30s));
    EXPECT_FALSE(counts.count("svc-b", t0 + 2s));
    // 60 s after the first it no longer counts.
    EXPECT_FALSE(counts.count("svc-a", t0 + 60s));
    // The instants 30, 60 and 61 s are the three within the window. Triggering clears them, so the
    // next trigger needs 62, 63 and 64 s.
    EXPECT_TRUE(counts.count("svc-a", t0 + 61s));
    EXPECT_FALSE(counts.count("svc-a", t0 + 62s));
    EXPECT_FALSE(counts.count("svc-a", t0 + 63s));
    EXPECT_TRUE(counts.count("svc-a", t0 + 64s));
    EXPECT_TRUE(counts.count("svc-b", t0 + 3s));
}

TEST(NoticeNames, AreCleanedForDisplay)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    // Direction marks vanish, while control characters other than the tab become spaces. Beyond 60
    // characters the name is cut and gets an ellipsis, and a flag made of two code points is
    // dropped whole rather than halved.
    const Case cases[] = {
        {"  Mail  ", "Mail"},
        {"\u202eliaM\u2069 x", "liaM x"},
        {"a\x01" "b\x7f" "c\u0085d\te", "a b c d\te"},
        {std::string(60, 'n'), std::string(60, 'n')},
        {std::string(61, 'n'), std::string(60, 'n') + "\u2026"},
        {std::string(59, 'n') + "\U0001F1EB\U0001F1F7", std::string(59, 'n') + "\u2026"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(notice_name(c.name), c.shown) << c.name;
}

} // namespace
} // namespace ombrix::bridge
