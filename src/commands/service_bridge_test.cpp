/*
 * Sends raw argument text through the service_bridge command and checks three results: the
 * recorded calls to the areas, the lines in the log file and the notices sent to the chrome.
 * BridgeFixture sets up one service and replaces the sleep, the clearing of holds and the dispatch
 * with functions that append to calls, so their order can be compared too. Time moves only through
 * the simulated clock, which makes the 60 s limits exact. The log file outlives a single test, so
 * each fixture needs a service id of its own.
 */
#include "commands/service_bridge.h"

#include "base/log.h"
#include "commands/commands_test_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ombrix::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandsFixture;
using testing::test_service;

// The log goes to one folder for the whole test program; tests count the lines of their own view.
std::size_t log_count(std::string_view text)
{
    // A log file that does not exist yet gives 0, since the first getline fails.
    std::ifstream in(testing::test_log_folder() / "ombrix.log");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.ends_with(text);
    return n;
}

// The limit is written out here, so changing the constant in the code makes these tests fail.
std::string refused_line(std::string_view label)
{
    return "bridge: refused a message over 64 KiB or unreadable from " + std::string(label);
}

std::string flood_line(std::string_view label)
{
    return "bridge: " + std::string(label) + " sent 3 messages over 64 KiB within 60 s; put to sleep";
}

// Arguments of exactly `bytes` bytes that read as a `nav` message.
std::string nav_of_size(std::size_t bytes)
{
    std::string head = R"({"msg":{"kind":"nav","pad":")";
    std::string tail = R"("}})";
    // Needs at least the 31 bytes of head and tail, or the subtraction wraps round. For 100 bytes
    // the padding is 100 - 28 - 3 = 69.
    return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// One awake service "id" at https://mail.example.com/ whose view last loaded that address; the sleep and
// the dispatch recorded.
struct BridgeFixture {
    // The handlers below capture this, so a fixture must stay where it was built.
    explicit BridgeFixture(const std::string& service_id, bool awake = true)
        : id(service_id), label("svc-" + service_id), f(state(service_id))
    {
        (void)log_count(""); // the log has its folder before the first line
        {
            auto lock = f.shared->lock();
            f.shared->runtimes[id].id = id;
            f.shared->runtimes[id].status = awake ? ViewState::ready : ViewState::hibernated;
            f.shared->page_addresses[label] = "https://mail.example.com/inbox";
        }
        f.areas.sleep_service = [this](App&, const std::string& slept) {
            calls.push_back("sleep " + slept);
            // Read at the time of the call, so a test can still change the answer after building
            // the fixture.
            return sleep_answer;
        };
        f.areas.clear_memory_holds = [this](App&, const std::string& held) { calls.push_back("holds " + held); };
        f.areas.dispatch_bridge_msg = [this](App&, const std::string& from, const bridge::BridgeMsg& msg,
                                                  const std::optional<std::string>& origin) {
            calls.push_back("dispatch " + from + " " + std::string(bridge::kind_name(msg)) + " " +
                            origin.value_or("(none)"));
        };
    }

    static AppState state(const std::string& id)
    {
        AppState s;
        auto service = test_service(id);
        // A direction mark, a control character and trailing spaces, to show that the notice
        // carries a cleaned name: "Mail  of flood", with a space in place of the control
        // character.
        service.name = "\u202eMail\x01 of " + id + "  ";
        s.services.push_back(service);
        return s;
    }

    Answer send(const std::string& args, std::string origin = "https://mail.example.com")
    {
        return f.invoke("service_bridge", args, label, std::move(origin)).answer;
    }
    void advance(std::chrono::seconds s) { f.system.sim_clock().advance(s); }

    std::string id;
    std::string label;
    CommandsFixture f;
    std::vector<std::string> calls;
    bool sleep_answer = true;
};

// One byte over the limit and otherwise a readable nav message, so size alone is the reason for
// the refusal.
const std::string OVERSIZED = nav_of_size(65537);

TEST(BridgeSize, TheLimitIsOnTheBytesOfTheText)
{
    struct Case {
        std::string id;
        std::size_t bytes;
        bool read;
    };
    for (const auto& c : {Case{"size-a", 65536, true}, Case{"size-b", 65537, false}, Case{"size-c", 100, true}}) {
        BridgeFixture b(c.id);
        EXPECT_EQ(b.send(nav_of_size(c.bytes)), Answer("null")) << c.bytes;
        std::vector<std::string> dispatched;
        if (c.read)
            dispatched.push_back("dispatch " + b.label + " nav https://mail.example.com");
        // The single oversized message of size-b is too few for the flood rule, so its list of
        // calls is empty as well.
        EXPECT_EQ(b.calls, dispatched) << c.bytes;
        EXPECT_EQ(log_count(refused_line(b.label)), c.read ? 0u : 1u) << c.bytes;
    }
}

TEST(BridgeRefusals, AreAnsweredNullAndLoggedOnceAMinuteAView)
{
    BridgeFixture b("refusals");
    EXPECT_EQ(b.send(R"({"msg":{"kind":"bogus"}})"), Answer("null"));
    // The same key twice makes a message unreadable, even when the kind is known.
    EXPECT_EQ(b.send(R"({"msg":{"kind":"unread","n":1,"n":2}})"), Answer("null"));
    b.advance(std::chrono::seconds(59));
    // At 59 s the line of the first refusal still holds this one back; at 60 s the next is logged.
    EXPECT_EQ(b.send("not json"), Answer("null"));
    EXPECT_EQ(log_count(refused_line(b.label)), 1u);
    b.advance(std::chrono::seconds(1));
    // A known kind without its other fields does not read either.
    EXPECT_EQ(b.send(R"({"msg":{"kind":"capture"}})"), Answer("null"));
    EXPECT_EQ(log_count(refused_line(b.label)), 2u);
    // Unreadable messages never count towards the flood rule, however many.
    for (int i = 0; i < 4; ++i)
        b.send(R"({"msg":{"kind":"bogus"}})");
    EXPECT_EQ(b.calls, std::vector<std::string>{});
}

TEST(BridgeFlood, ThreeOversizedFromThePageWithinAMinuteSleepTheService)
{
    BridgeFixture b("flood");
    b.send(OVERSIZED);
    // The three messages fall at 0, 30 and 59 s, just inside the window.
    b.advance(std::chrono::seconds(30));
    b.send(OVERSIZED);
    EXPECT_EQ(b.calls, std::vector<std::string>{});
    EXPECT_EQ(log_count(refused_line(b.label)), 1u);
    b.advance(std::chrono::seconds(29));
    b.send(OVERSIZED);
    // The order matters here: the holds are cleared before the sleep is asked for.
    EXPECT_EQ(b.calls, (std::vector<std::string>{"holds flood", "sleep flood"}));
    EXPECT_EQ(log_count(flood_line(b.label)), 1u);
    b.f.settle();
    auto notices = b.f.events("notice-key");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].label, "chrome");
    EXPECT_EQ(json::parse(notices[0].payload).value(),
              json::parse(R"({"key":"flood","vars":{"name":"Mail  of flood"}})").value());
    // The count starts again from nothing.
    b.send(OVERSIZED);
    // The sleep is only recorded, so the service stays ready and can be flooded again. These two
    // bring the new count to 2; the next one makes 3 and adds another pair of calls.
    b.send(OVERSIZED);
    EXPECT_EQ(b.calls.size(), 2u);
    b.send(OVERSIZED);
    EXPECT_EQ(b.calls.size(), 4u);
}

// Three oversized messages that must not end in a sleep: apart is the time between them, and a
// false sleep_answer lets the rule apply but has the sleep refused.
struct NeverCase {
    std::string id;
    std::string origin;
    std::chrono::seconds apart;
    bool awake = true;
    bool sleep_answer = true;
};

class BridgeFloodNever : public ::testing::TestWithParam<NeverCase> {};

TEST_P(BridgeFloodNever, OnlyRefuses)
{
    const auto& c = GetParam();
    BridgeFixture b(c.id, c.awake);
    b.sleep_answer = c.sleep_answer;
    for (int i = 0; i < 3; ++i) {
        if (i)
            b.advance(c.apart);
        EXPECT_EQ(b.send(OVERSIZED, c.origin), Answer("null"));
    }
    // With the sleep refused, the holds and the sleep are still called, so an empty list is
    // expected only in the other cases.
    if (c.sleep_answer) {
        EXPECT_EQ(b.calls, std::vector<std::string>{});
    }
    EXPECT_EQ(log_count(flood_line(b.label)), 0u);
    // Settled first, so that a notice still on its way would be counted.
    b.f.settle();
    EXPECT_EQ(b.f.events("notice-key").size(), 0u);
}

// apart puts 61 s between messages, and sixty puts the third exactly 60 s after the first, which
// is already outside the window. foreign comes from another origin, asleep has no awake view, and
// refused reaches the sleep but gets false.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeFloodNever,
    ::testing::Values(NeverCase{"apart", "https://mail.example.com", std::chrono::seconds(61)},
                      NeverCase{"sixty", "https://mail.example.com", std::chrono::seconds(30)},
                      NeverCase{"foreign", "https://ads.other.net", std::chrono::seconds(1)},
                      NeverCase{"asleep", "https://mail.example.com", std::chrono::seconds(1), false},
                      NeverCase{"refused", "https://mail.example.com", std::chrono::seconds(1), true, false}),
    [](const auto& info) {
        // gtest does not accept a hyphen in the name of a case.
        std::string name = info.param.id;
        std::erase(name, '-');
        return name;
    });

} // namespace
} // namespace ombrix::commands
