/*
 * Checks the search rules on their own first, then the whole call against the simulated platform.
 * For the latter, `FindScene` runs `find_in_page` on a second thread while the test's thread runs
 * the posted jobs, plays the engine's or the page's answer and moves the simulated clock, so the
 * call's limits pass without real waiting. The query table and the open service belong to the
 * process and carry over from one test to the next.
 */
#include "bridge/find_in_page.h"

#include "bridge/bridge_test_fixture.h"
#include "services/runtime_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ombrix {
namespace {

using namespace std::chrono_literals;
using testing::BridgeFixture;
using testing::test_service;
using Outcome = std::expected<std::string, std::string>;

TEST(FindQuery, IsCutTo256CodePointsNotBytes)
{
    std::string long_ascii(300, 'x');
    EXPECT_EQ(cut_find_query(long_ascii), std::string(256, 'x'));
    // "é" takes two bytes in UTF-8, so the 256 that are kept make 512 bytes.
    std::string wide;
    for (int i = 0; i < 300; ++i)
        wide += "é";
    auto cut = cut_find_query(wide);
    EXPECT_EQ(cut.size(), 512u);
    EXPECT_EQ(cut_find_query("short"), "short");
}

TEST(FindQueries, StepsFollowTheStoredQuery)
{
    FindQueries q;
    struct Case {
        std::string id, query;
        bool fresh, back;
        FindStep step;
    };
    // The rows run in order on one table and each relies on what the earlier ones stored: the
    // fifth restarts "word" through `fresh`, the seventh forgets "other", and so the eighth starts
    // it again.
    const Case cases[] = {
        {"a", "word", false, false, FindStep::start},
        {"a", "word", false, false, FindStep::next},
        {"a", "word", false, true, FindStep::previous},
        {"b", "word", false, false, FindStep::start},
        {"a", "word", true, false, FindStep::start},
        {"a", "other", false, false, FindStep::start},
        {"a", "", false, false, FindStep::stop},
        {"a", "other", false, false, FindStep::start},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q.choose(c.id, c.query, c.fresh, c.back), c.step) << c.id << " " << c.query;
    (void)q.choose("b", "", false, false);
    EXPECT_EQ(q.query_of("b"), std::nullopt);
    EXPECT_EQ(q.query_of("a"), "other");
}

TEST(FindOpenService, FollowsTheBarOfOneService)
{
    FindOpenService open;
    open.follow("a", false);
    open.follow("b", true);
    EXPECT_EQ(open.get(), "a") << "closing another service's bar";
    open.follow("a", true);
    EXPECT_EQ(open.get(), std::nullopt);
}

TEST(FindPageAnswer, OnlyAPairOfFlagAndCountIsRead)
{
    EXPECT_EQ(read_find_answer(" [true,12] "), (std::pair<bool, std::uint32_t>{true, 12}));
    EXPECT_EQ(read_find_answer("[false,0]"), (std::pair<bool, std::uint32_t>{false, 0}));
    // "[true" fails in the parser, null and {} at the array check, [true] and [true,1,2] at the
    // size, [1,2] at the flag, and -1, 1.5 and 4294967296, one above the 32-bit limit, at the
    // count.
    for (std::string_view bad : {"null", "[true]", "[1,2]", "[true,-1]", "[true,4294967296]", "[true,1,2]",
                                 "[true,1.5]", "{}", "[true"})
        EXPECT_FALSE(read_find_answer(bad).has_value()) << bad;
}

TEST(FindPosition, IsOneBasedWithinTheCount)
{
    EXPECT_EQ(find_position(0, 5), 1u);
    EXPECT_EQ(find_position(3, 5), 3u);
    EXPECT_EQ(find_position(9, 5), 5u);
}

TEST(FindPageScript, CarriesTheQueryAsAStringLiteral)
{
    // The quote inside the query must come out escaped, or it would end the script's literal
    // early.
    auto script = find_page_script("a\"b</script>", true, false);
    EXPECT_NE(script.find(R"(const q="a\"b</script>")"), std::string::npos) << script;
    EXPECT_NE(script.find("if(true&&document.body)"), std::string::npos);
    EXPECT_NE(script.find("window.find(q,false,false,true,false,true,false)"), std::string::npos);
    EXPECT_NE(script.find("count<1000"), std::string::npos);
}

// A service with a loaded view; each call runs on a thread of its own while the test plays the main thread.
struct FindScene {
    BridgeFixture f{state()};
    std::string id;

    static AppState state()
    {
        AppState s;
        s.services = {test_service("a", "Mail")};
        s.active_service = "a";
        return s;
    }
    // Builds the chrome and the service's view, then clears the service's stored query: one left
    // by an earlier test could turn the first search into a repeat.
    explicit FindScene(std::string service = "a") : id(std::move(service))
    {
        auto main = f.system.window("main");
        EXPECT_TRUE(f.system.create_webview(*main, {.label = "chrome", .url = "ombrix://app/"}));
        EXPECT_TRUE(f.system.create_webview(*main, {.label = "svc-" + id, .url = "https://a.example.com/"}));
        runtime_entry_or_insert(f.shared->runtimes, "a", f.now());
        (void)find_queries().choose(id, "", false, false);
    }
    std::shared_ptr<platform::sim::SimWebView> view() { return f.system.sim_webview("svc-" + id); }

    // Runs the call; `step` is asked after each round of main-thread jobs and answers true once it has
    // done its part. Once the call waits only on the clock, the clock moves on.
    Outcome call(std::string query, bool back, bool fresh, std::function<bool()> step = {})
    {
        Outcome out;
        std::atomic<bool> done{false};
        // The call blocks until a job run by the loop below answers it, so it can't share this
        // thread. `out` is read only after the join.
        std::thread t([&] {
            out = find_in_page(f.app, id, query, back, fresh);
            done = true;
        });
        auto& loop = f.system.sim_loop();
        auto& clock = f.system.sim_clock();
        auto give_up = std::chrono::steady_clock::now() + 30s;
        // Without a step there is nothing to wait for, and the clock may move from the start.
        bool stepped = !step;
        while (!done && std::chrono::steady_clock::now() < give_up) {
            if (loop.run_pending() > 0)
                clock.note_activity();
            if (!stepped && step())
                stepped = true;
            // Time moves only after the step has done its part, so a limit can't pass before the
            // test's answer. At 100 ms a round, the 3 s limit takes about thirty rounds.
            if (stepped && loop.pending() == 0 && clock.settled({}, 1))
                clock.advance(100ms);
            else
                std::this_thread::yield();
        }
        t.join();
        loop.run_pending();
        return out;
    }
    // Gives all find events since the scene began, not just the new ones, so counts of them add up
    // over a test.
    std::vector<std::pair<std::string, std::string>> find_events()
    {
        f.system.sim_loop().run_pending();
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : f.system.sim_webview("chrome")->emitted())
            if (e.first.starts_with("find-"))
                out.push_back(e);
        return out;
    }
};

TEST(FindInPage, PageScriptPathEvaluatesInThePageAndReadsItsAnswer)
{
    FindScene s;
    std::string asked;
    // The evaluation appears only with the call's second job, after the first has answered that
    // the view has no find of its own; until then the step answers false and is asked again.
    auto got = s.call("Needle", false, false, [&] {
        auto pending = s.view()->pending_evaluations();
        if (pending.empty())
            return false;
        asked = pending[0];
        return s.view()->answer_evaluation(std::string("[true,2]"));
    });
    EXPECT_EQ(got, "[true,2]");
    EXPECT_NE(asked.find(R"(const q="Needle")"), std::string::npos);

    got = s.call("Needle", false, false, [&] { return s.view()->answer_evaluation(std::string("{\"x\":1}")); });
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().find("expected a tuple of size 2"), std::string::npos) << got.error();

    // With no step the clock runs on through the limit of the script's wait.
    got = s.call("Needle", false, false);
    EXPECT_EQ(got, std::unexpected(std::string("the page didn’t answer"))) << "no answer within 3 s";
}

TEST(FindInPage, QueriesAreCutAndRepeatsMoveOn)
{
    FindScene s;
    s.view()->set_own_find(true);
    std::string long_query(300, 'q');
    auto got = s.call(long_query, false, false, [&] { return s.view()->find_settles({3, 0}); });
    EXPECT_EQ(got, "[true,3]");
    EXPECT_EQ(s.view()->find_text(), std::string(256, 'q'));

    // Nothing has to settle here: the repeat goes through `find_next`, whose result already holds
    // the count.
    got = s.call(long_query, false, false);
    EXPECT_EQ(got, "[true,3]") << "the same cut query moves to the next match";
    auto calls = s.f.system.web_engine().calls_of("svc-a");
    EXPECT_EQ(std::ranges::count_if(calls, [](const auto& c) { return c.call == "find_start"; }), 1);

    // A count of 0 still answers the call; only a report without a count would leave it waiting.
    got = s.call(long_query, false, true, [&] { return s.view()->find_settles({0, std::nullopt}); });
    EXPECT_EQ(got, "[false,0]") << "fresh starts anew";
}

TEST(FindInPage, AnEmptyQueryStopsAndForgets)
{
    FindScene s;
    s.view()->set_own_find(true);
    (void)s.call("word", false, false, [&] { return s.view()->find_settles({2, 1}); });
    EXPECT_EQ(find_open_service().get(), "a");
    auto got = s.call("", false, false);
    EXPECT_EQ(got, "[false,0]");
    EXPECT_EQ(s.view()->find_text(), std::nullopt);
    EXPECT_EQ(find_queries().query_of("a"), std::nullopt);
    EXPECT_EQ(find_open_service().get(), std::nullopt);
}

TEST(FindInPage, AsleepServiceIsNotLoadedButItsBarCloses)
{
    FindScene s;
    // With the view closed the call ends at its lookup, after the open service was updated but
    // before a query is stored.
    ASSERT_TRUE(s.view()->close());
    find_open_service().follow("a", false);
    EXPECT_EQ(s.call("", false, false), std::unexpected(std::string("not loaded")));
    EXPECT_EQ(find_open_service().get(), std::nullopt);
    EXPECT_EQ(s.call("word", false, false), std::unexpected(std::string("not loaded")));
}

TEST(FindInPage, ACountThatSettlesLateComesAsEvents)
{
    FindScene s;
    s.view()->set_own_find(true);
    // Nothing settles, so the call gives up after 500 ms while its callback stays with the engine.
    auto got = s.call("word", false, false);
    EXPECT_EQ(got, "[false,0]") << "no count within half a second";
    // The first count comes after the call stopped waiting, so it goes out as an event, behind the
    // position.
    ASSERT_TRUE(s.view()->find_settles({4, 0}));
    EXPECT_EQ(s.find_events(), (std::vector<std::pair<std::string, std::string>>{
                                   {"find-pos", R"(["a",1])"}, {"find-count", R"(["a",4])"}}));
    // Now only the position follows, which makes three events in all.
    ASSERT_TRUE(s.view()->find_settles({4, 2}));
    EXPECT_EQ(s.find_events().back(), (std::pair<std::string, std::string>{"find-pos", R"(["a",2])"}))
        << "later moves of the marked match";
    EXPECT_EQ(s.find_events().size(), 3u) << "the count is sent once";
}

} // namespace
} // namespace ombrix
