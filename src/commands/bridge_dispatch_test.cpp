/*
 * The tests follow bridge messages from the command layer to recording handlers and check which
 * ones arrive, how the frame is classed and on which thread the work happens. DispatchFixture
 * replaces the neighbour hook, so the real dispatcher runs with the fixture's own table. Since the
 * dispatcher may ask the main thread for an address, tests that call it from elsewhere must keep
 * running the simulated loop. The last test covers the text form of page calls separately.
 */
#include "commands/bridge_dispatch.h"

#include "commands/commands_test_fixture.h"
#include "bridge/page_call.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include <string>
#include <vector>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;
using testing::test_service;

// One service at https://mail.example.com/ whose view last loaded that address; its messages go through
// the intake to the dispatcher, whose handlers write down what reached them.
struct DispatchFixture {
    // The handlers and the hook capture this, so the fixture must stay at its address once
    // constructed.
    DispatchFixture() : f(state())
    {
        {
            auto lock = f.shared->lock();
            // Recorded under the view's label, not the service id, as the dispatcher looks it up
            // that way.
            f.shared->page_addresses["svc-mail"] = "https://mail.example.com/inbox";
        }
        // Fills every slot, so a message missing from heard was dropped before the table. An entry
        // reads like "unread svc-mail own", with the foreign frame's label in place of "own" where
        // there is one.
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

// A dropped message is answered with null just like a delivered one, so only the heard list tells
// them apart.
TEST_P(BridgeDispatch, LetsForeignFramesOnlyNotifyAndStartCaptureOrADraft)
{
    const auto& c = GetParam();
    DispatchFixture d;
    EXPECT_EQ(d.f.invoke("service_bridge", R"({"msg":)" + c.msg + "}", "svc-mail", c.origin).answer, Answer("null"));
    EXPECT_EQ(d.heard, c.heard) << c.what;
}

const std::string ADS = "https://ads.other.net";

// chat.example.com differs from the service's host but shares its site, so it counts as own. For
// the foreign origin, capture and draft appear with both values of `on`, because only the start
// may pass.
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
        // Waiting on the future alone would hang, since the dispatcher could be waiting for this
        // very thread. Short waits alternate with runs of the loop until the call is done.
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            d.f.system.sim_loop().run_pending();
    };
    // The three labels fail for different reasons: no service prefix, a prefix with no id, and an
    // id that no service has.
    run("chrome");
    run("svc-");
    run("svc-gone");
    EXPECT_TRUE(d.heard.empty());
    // The same message now arrives, which shows that the silence before came from the labels and
    // not from a broken setup.
    run("svc-mail");
    EXPECT_EQ(d.heard, std::vector<std::string>{"nav svc-mail own"});
}

struct WhereCase {
    const char* msg;
    bool on_main;
};

TEST(BridgeDispatchThreads, KindsThatNeverBlockAreAnsweredInsideTheCallAndTheOthersByATask)
{
    const WhereCase cases[] = {
        {R"({"kind":"unread","n":3})", true},
        {R"({"kind":"unread","n":null})", true},
        {R"({"kind":"favicon","url":"data:image/png;base64,AAAA"})", true},
        {R"({"kind":"draft","on":true})", true},
        {R"({"kind":"selection","text":"a"})", true},
        {R"({"kind":"ownDark","on":true})", true},
        {R"({"kind":"nav"})", true},
        {R"({"kind":"notify","title":"t"})", false},
        {R"({"kind":"closeNotify","tag":"t","id":1})", false},
        {R"({"kind":"shortcut","combo":"mod+k"})", false},
        {R"({"kind":"picked","selector":null})", false},
        {R"({"kind":"capture","on":true})", false},
        {R"({"kind":"pill","action":"home"})", false},
        {R"({"kind":"caps","rtc":true})", false},
        {R"({"kind":"scriptError","name":"TypeError"})", false},
    };
    for (const auto& c : cases) {
        DispatchFixture d;
        // A list rather than a single id, so the final comparison also catches a handler that ran
        // twice or not at all.
        std::vector<std::thread::id> handled_on;
        for (auto& handler : d.handlers)
            handler = [&](App&, const BridgeSender&, const bridge::BridgeMsg&) {
                handled_on.push_back(std::this_thread::get_id());
            };
        std::optional<Answer> answer;
        std::thread::id answered_on;
        std::mutex mutex;
        platform::InvokeCall call{"service_bridge", R"({"msg":)" + std::string(c.msg) + "}", "svc-mail", "main",
                                  "https://mail.example.com"};
        // The callback may run on a task's thread, so the answer and its thread id are written
        // under the mutex.
        d.f.layer().invoke(std::move(call), [&](Answer a) {
            std::lock_guard lock(mutex);
            answer = std::move(a);
            answered_on = std::this_thread::get_id();
        });
        if (c.on_main) {
            // The loop has not been run since invoke, so an answer present now was given inside
            // the call. The other kinds get no opposite check here, because their task may already
            // have finished.
            std::lock_guard lock(mutex);
            EXPECT_TRUE(answer.has_value()) << c.msg << ": not answered inside the call";
        }
        for (;;) {
            {
                // The lock ends with this block. Holding it while the loop runs would block an
                // answer callback that needs the same mutex.
                std::lock_guard lock(mutex);
                if (answer)
                    break;
            }
            d.f.system.sim_loop().run_pending();
            std::this_thread::yield();
        }
        EXPECT_EQ(*answer, Answer("null")) << c.msg;
        // The test's own thread plays the main thread, so comparing ids tells the two routes
        // apart.
        const bool main_thread = answered_on == std::this_thread::get_id();
        EXPECT_EQ(main_thread, c.on_main) << c.msg;
        // The handler ran before the answer, where the answer was given.
        EXPECT_EQ(handled_on, std::vector<std::thread::id>{answered_on}) << c.msg;
    }
}

TEST(BridgeDispatchThreads, RefusedMessagesGoToATaskEvenOfAKindHandledOnTheMainThread)
{
    // Both messages are of kinds that handled_on_main accepts. The first carries its count as a
    // string, and the second is a nav message padded with 70,000 characters.
    for (std::string args : {std::string(R"({"msg":{"kind":"unread","n":"3"}})"),
                             std::string(R"({"msg":{"kind":"nav","pad":")") + std::string(70'000, 'x') + "\"}}"}) {
        DispatchFixture d;
        bool handled = false;
        for (auto& handler : d.handlers)
            handler = [&](App&, const BridgeSender&, const bridge::BridgeMsg&) { handled = true; };
        auto reply = d.f.invoke("service_bridge", args, "svc-mail", "https://mail.example.com");
        EXPECT_EQ(reply.answer, Answer("null"));
        // Only the start of the arguments is printed, which keeps the long padding out of a
        // failure message.
        EXPECT_NE(reply.thread, std::this_thread::get_id()) << args.substr(0, 40);
        EXPECT_FALSE(handled) << args.substr(0, 40);
    }
}

TEST(PageCallText, NamesTheFunctionAndCarriesItsArgumentsInOrder)
{
    EXPECT_EQ(page_call_text(PageFunction::print, json::Value::array()), R"({"args":[],"ombrix":"__ombrixPrint"})");
    // The outer array is the argument list, so this call has one argument that is itself an array
    // of three numbers.
    EXPECT_EQ(page_call_text(PageFunction::curtain, json::Value::array({json::Value::array({1, 2, 3})})),
              R"({"args":[[1,2,3]],"ombrix":"__ombrixCurtain"})");
    // Anything but an array is no argument list.
    EXPECT_EQ(page_call_text(PageFunction::click, json::Value(4)), R"({"args":[],"ombrix":"__ombrixClick"})");
}

} // namespace
} // namespace ombrix::commands
