#include "commands/bridge_dispatch.h"

#include "commands/commands_test_fixture.h"
#include "bridge/page_call.h"

#include <gtest/gtest.h>

#include <future>

#include <string>
#include <vector>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;
using testing::test_service;

// One service at https://mail.example.com/ whose view last loaded that address; its messages go through
// the intake to the dispatcher, whose handlers write down what reached them.
struct DispatchFixture {
    DispatchFixture() : f(state())
    {
        {
            auto lock = f.shared->lock();
            f.shared->page_addresses["svc-mail"] = "https://mail.example.com/inbox";
        }
        for (auto& handler : handlers)
            handler = [this](App&, const BridgeSender& sender, const bridge::BridgeMsg& msg) {
                heard.push_back(std::string(bridge::kind_name(msg)) + " " + sender.label + " " +
                                sender.foreign.value_or("own"));
            };
        f.neighbours.dispatch_bridge_msg = [this](App& app, const std::string& label, const bridge::BridgeMsg& msg,
                                                  const std::optional<std::string>& origin) {
            dispatch_bridge_msg(app, handlers, label, msg, origin);
        };
    }

    static AppState state()
    {
        AppState s;
        s.services.push_back(test_service("mail"));
        return s;
    }

    CommandsFixture f;
    BridgeHandlers handlers;
    std::vector<std::string> heard;
};

struct DispatchCase {
    const char* what;
    std::string origin;
    std::string msg;
    std::vector<std::string> heard;
};

class BridgeDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(BridgeDispatch, LetsForeignFramesOnlyNotifyAndStartCaptureOrADraft)
{
    const auto& c = GetParam();
    DispatchFixture d;
    EXPECT_EQ(d.f.invoke("service_bridge", R"({"msg":)" + c.msg + "}", "svc-mail", c.origin).answer, Answer("null"));
    EXPECT_EQ(d.heard, c.heard) << c.what;
}

const std::string ADS = "https://ads.other.net";

INSTANTIATE_TEST_SUITE_P(
    Frames, BridgeDispatch,
    ::testing::Values(
        DispatchCase{"own frame, any kind", "https://mail.example.com", R"({"kind":"unread","n":3})",
                     {"unread svc-mail own"}},
        DispatchCase{"own site", "https://chat.example.com", R"({"kind":"nav"})", {"nav svc-mail own"}},
        DispatchCase{"foreign notify", ADS, R"({"kind":"notify","title":"t"})", {"notify svc-mail ads.other.net"}},
        DispatchCase{"foreign capture on", ADS, R"({"kind":"capture","on":true})",
                     {"capture svc-mail ads.other.net"}},
        DispatchCase{"foreign capture off", ADS, R"({"kind":"capture","on":false})", {}},
        DispatchCase{"foreign draft on", ADS, R"({"kind":"draft","on":true})", {"draft svc-mail ads.other.net"}},
        DispatchCase{"foreign draft off", ADS, R"({"kind":"draft","on":false})", {}},
        DispatchCase{"foreign unread", ADS, R"({"kind":"unread","n":1})", {}},
        DispatchCase{"foreign favicon", ADS, R"({"kind":"favicon","url":"https://ads.other.net/i.png"})", {}}));

TEST(BridgeDispatchViews, DropsMessagesOfViewsThatAreNoServiceViewsOrWhoseServiceIsGone)
{
    DispatchFixture d;
    auto nav = bridge::BridgeMsg{bridge::Nav{}};
    std::optional<std::string> origin = "https://mail.example.com";
    std::vector<std::string> heard_before = d.heard;
    auto run = [&](const std::string& label) {
        // The dispatcher asks the main thread for the view's address: the loop runs beside it.
        auto done = std::async(std::launch::async, [&] { dispatch_bridge_msg(d.f.app, d.handlers, label, nav, origin); });
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            d.f.system.sim_loop().run_pending();
    };
    run("chrome");
    run("svc-");
    run("svc-gone");
    EXPECT_TRUE(d.heard.empty());
    run("svc-mail");
    EXPECT_EQ(d.heard, std::vector<std::string>{"nav svc-mail own"});
}

TEST(PageCallText, NamesTheFunctionAndCarriesItsArgumentsInOrder)
{
    EXPECT_EQ(page_call_text("__ombrixPrint", json::Value::array()), R"({"args":[],"ombrix":"__ombrixPrint"})");
    EXPECT_EQ(page_call_text("__ombrixCurtain", json::Value::array({json::Value::array({1, 2, 3})})),
              R"({"args":[[1,2,3]],"ombrix":"__ombrixCurtain"})");
    // Anything but an array is no argument list.
    EXPECT_EQ(page_call_text("__ombrixClick", json::Value(4)), R"({"args":[],"ombrix":"__ombrixClick"})");
}

} // namespace
} // namespace ombrix::commands
