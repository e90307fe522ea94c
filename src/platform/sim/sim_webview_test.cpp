/*
 * Exercises the simulated web views through a SimSystem whose clock the tests advance by hand, so
 * load times and late answers can be checked to the millisecond. The fixture opens one window, and
 * its helper creates views that turn their events into lines of a shared log, which the tests
 * compare in order. Answers that arrive as jobs need the loop to run before they are checked.
 * Other tests read the engine's own records of cookies, stores and calls, and the last one checks
 * feature names without any system.
 */
#include "platform/sim/sim_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::platform::sim {
namespace {

using namespace std::chrono_literals;

// Two ids that differ, for tests that need views with separate stores. make falls back to STORE_A
// when a test names none.
constexpr StoreId STORE_A{1, 2, 3};
constexpr StoreId STORE_B{9, 9, 9};

class SimWebViewTest : public ::testing::Test {
protected:
    SimWebViewTest()
    {
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function and
        // cannot be used in a constructor. If the window fails, m_main is null and make has
        // nothing to dereference.
        auto w = m_system.create_window({.label = "main", .title = "Ombrix", .inner_size = {1280, 820}});
        EXPECT_TRUE(w.has_value());
        m_main = w.value_or(nullptr);
    }

    // A view whose events are written into `m_log`.
    std::shared_ptr<SimWebView> make(std::string label, std::string url, std::optional<StoreId> store = STORE_A)
    {
        // The label is copied, as the callbacks and the look-up at the end still need it; the url
        // has no later use here and can be moved.
        WebViewOptions o{.label = label, .url = std::move(url)};
        o.data_folder = "/d/shared";
        o.store_id = store;
        o.devtools = true;
        // The callbacks hold the label by value because they run after make has returned, when a
        // reference to its parameter would dangle.
        o.on_page_load = [this, label](const PageLoadEvent& e) {
            m_log.push_back(label + (e.stage == PageLoadStage::started ? " started " : " finished ") + e.url);
        };
        o.on_title = [this, label](std::string_view t) { m_log.push_back(label + " title " + std::string(t)); };
        o.on_history = [this, label](const HistoryEvent& h) {
            m_log.push_back(label + " history " + h.url + (h.can_back ? " back" : "") + (h.can_forward ? " forward" : ""));
        };
        o.on_audio = [this, label](bool playing) { m_log.push_back(label + (playing ? " audio on" : " audio off")); };
        // The details bring their own leading comma or are empty, so a line reads "svc-a failed,
        // crashed, exit code -11" or just "svc-a failed".
        o.on_process_failure = [this, label](const ProcessFailure& f) {
            m_log.push_back(label + " failed" + process_failure_details(f));
        };
        EXPECT_TRUE(m_system.create_webview(*m_main, std::move(o)));
        return m_system.sim_webview(label);
    }

    void advance(Clock::Duration d)
    {
        // The clock moves before the loop runs, so a job that falls due at the new time is carried
        // out within this same call.
        m_system.sim_clock().advance(d);
        m_system.sim_loop().run_pending();
    }

    // Declared first and so destroyed last: m_main lets go of its window while the system, with
    // the loop and screen that window refers to, still exists.
    SimSystem m_system{UserFolders{"/c", "/d", "/k", "/l"}};
    std::shared_ptr<Window> m_main;
    std::vector<std::string> m_log;
};

TEST_F(SimWebViewTest, AScriptedPageFinishesAfterItsLoadTimeThenGivesItsTitleAndAudio)
{
    // The script is matched as a prefix: it is set for the site's root and applies to /inbox below
    // it. It has to be in place before the view is made, since creation starts the load.
    m_system.web_engine().script_page("https://a.example/", {.load_time = 300ms, .title = "Inbox (2)", .audio = true});
    auto view = make("svc-a", "https://a.example/inbox");
    m_system.sim_loop().run_pending();
    // No time has passed yet, so the load has started and entered the history but has not
    // finished.
    EXPECT_EQ(m_log, (std::vector<std::string>{"svc-a started https://a.example/inbox",
                                               "svc-a history https://a.example/inbox"}));
    // One millisecond short of the 300 ms load time adds nothing to the log; the next one brings
    // the finish, the title and the audio, in that order.
    advance(299ms);
    EXPECT_EQ(m_log.size(), 2U);
    advance(1ms);
    EXPECT_EQ(m_log, (std::vector<std::string>{"svc-a started https://a.example/inbox",
                                               "svc-a history https://a.example/inbox",
                                               "svc-a finished https://a.example/inbox", "svc-a title Inbox (2)",
                                               "svc-a audio on"}));
}

TEST_F(SimWebViewTest, ANewerNavigationOvertakesALoadInProgress)
{
    m_system.web_engine().script_page("https://a.example/", {.load_time = 300ms});
    auto view = make("svc-a", "https://a.example/one");
    advance(100ms);
    ASSERT_TRUE(view->navigate("https://a.example/two"));
    // The clock now stands at 350 ms. The first load would have finished at 300 ms, but the
    // navigation at 100 ms replaced it, and the second is not due until 100 + 300 = 400 ms.
    advance(250ms);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "svc-a finished https://a.example/one"), 0);
    advance(50ms);
    EXPECT_EQ(m_log.back(), "svc-a finished https://a.example/two");
}

TEST_F(SimWebViewTest, HistoryGoesBackAndForwardOverTheCoresNavigations)
{
    // The loop is not run in this test, so the history event of the first page never reaches the
    // log; navigate, go_back and go_forward report at once.
    auto view = make("svc-a", "https://a.example/1");
    ASSERT_TRUE(view->navigate("https://a.example/2"));
    ASSERT_TRUE(view->navigate("https://a.example/3"));
    ASSERT_TRUE(view->go_back());
    ASSERT_TRUE(view->go_back());
    ASSERT_TRUE(view->go_back()); // nothing further back: no change
    ASSERT_TRUE(view->go_forward());
    std::vector<std::string> history;
    // The spaces around the word keep the match to the lines written by on_history and leave out
    // page loads.
    for (auto& line : m_log)
        if (line.find(" history ") != std::string::npos)
            history.push_back(line);
    // Positions run 2, 3, 2, 1, 2. Six calls give five lines because the third step back, already
    // at page 1, reports nothing.
    EXPECT_EQ(history, (std::vector<std::string>{
                           "svc-a history https://a.example/2 back",
                           "svc-a history https://a.example/3 back",
                           "svc-a history https://a.example/2 back forward",
                           "svc-a history https://a.example/1 forward",
                           "svc-a history https://a.example/2 back forward",
                       }));
}

TEST_F(SimWebViewTest, CookiesBelongToTheStoreNotTheView)
{
    auto a = make("svc-a", "https://a.example/", STORE_A);
    auto b = make("svc-b", "https://b.example/", STORE_B);
    a->page_sets_cookie("sid", "alpha");
    EXPECT_TRUE(m_system.web_engine().cookies(b->store_key()).empty());
    // The first view must be closed before its label can be used again. Its cookies stay with the
    // store and so outlive it.
    ASSERT_TRUE(a->close());
    // A later view of the same store finds the sign-in again.
    auto again = make("svc-a", "https://a.example/", STORE_A);
    // at() throws when the cookie is missing, which gtest reports as a failure of this test.
    EXPECT_EQ(m_system.web_engine().cookies(again->store_key()).at("sid"), "alpha");
}

TEST_F(SimWebViewTest, AStoreInUseCannotBeRemovedAndARemovedOneForgetsItsCookies)
{
    auto a = make("svc-a", "https://a.example/", STORE_A);
    a->page_sets_cookie("sid", "alpha");
    std::vector<std::string> answers;
    // Passed by copy to both removals, while the answers are held by reference; the loop therefore
    // runs before this test returns and the vector goes.
    auto record = [&](PlatformResult<void> r) { answers.push_back(r ? "removed" : r.error()); };
    m_system.remove_store("/d/shared", STORE_A, record);
    m_system.sim_loop().run_pending();
    ASSERT_TRUE(a->close());
    // The same request as before, and it now succeeds because the closed view no longer holds the
    // store.
    m_system.remove_store("/d/shared", STORE_A, record);
    m_system.sim_loop().run_pending();
    EXPECT_EQ(answers, (std::vector<std::string>{"the store is in use by a web view", "removed"}));
    // A store's key comes from its folder and id together, so the folder here has to be the one
    // make gives its views.
    EXPECT_FALSE(m_system.web_engine().store_exists(SimWebEngine::store_key("/d/shared", STORE_A)));
}

TEST_F(SimWebViewTest, HeldAnswersWaitForTheirRelease)
{
    auto& engine = m_system.web_engine();
    // Both holds are set before the requests they are to catch. The build hold does not stop make,
    // which uses create_webview and gets its view straight away.
    engine.hold(SimHeld::build);
    engine.hold(SimHeld::cache_clear);
    auto chrome = make("chrome", "ombrix://localhost/index.html", std::nullopt);
    std::vector<std::string> answers;
    m_system.build_webview(*m_main, {.label = "svc-a", .url = "https://a.example/"},
                           [&](PlatformResult<std::shared_ptr<WebView>> r) {
                               answers.push_back(r.has_value() ? "built" : r.error());
                           });
    chrome->clear_cache([&](PlatformResult<void> r) { answers.push_back(r ? "cleared" : r.error()); });
    m_system.sim_loop().run_pending();
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(m_system.webview("svc-a")) << "a held build has no view yet";
    // Releasing one kind leaves the other held: the build answers now, while the cache clear goes
    // on waiting.
    engine.release(SimHeld::build);
    m_system.sim_loop().run_pending();
    EXPECT_EQ(answers, std::vector<std::string>{"built"});
    EXPECT_TRUE(m_system.webview("svc-a"));
    // The view closes while its cache clear is still held, so the release answers with an error
    // instead of "cleared".
    ASSERT_TRUE(chrome->close());
    engine.release(SimHeld::cache_clear);
    m_system.sim_loop().run_pending();
    EXPECT_EQ(answers, (std::vector<std::string>{"built", "the web view is gone"}));
}

TEST_F(SimWebViewTest, EachMissingFeatureTurnsOffOnlyItsOwnCall)
{
    struct Case {
        WebViewFeature feature;
        std::string call;
    };
    // audio_events and failure_details are not listed, as they affect what a view is told and not
    // whether a call is available; the next test covers them.
    const Case cases[] = {
        {WebViewFeature::mute, "mute"},           {WebViewFeature::zoom, "zoom"},
        {WebViewFeature::memory_target, "memory"}, {WebViewFeature::devtools, "devtools"},
        {WebViewFeature::snapshot, "snapshot"},   {WebViewFeature::cache_clear, "cache"},
        {WebViewFeature::store_removal, "store"}, {WebViewFeature::page_messages, "message"},
    };
    auto view = make("svc-a", "https://a.example/", STORE_B);
    // Which calls answer "not available" now.
    auto unavailable = [&] {
        std::vector<std::string> out;
        std::vector<std::pair<std::string, PlatformResult<void>>> later;
        // Counts just the "not available" error. Any other failure is passed over, so the list
        // shows the effect of the switched-off feature alone.
        auto note = [&](std::string name, const PlatformResult<void>& r) {
            if (!r && r.error() == not_available_text())
                out.push_back(std::move(name));
        };
        note("mute", view->set_muted(true));
        note("zoom", view->set_zoom(1.25));
        note("memory", view->set_memory_target(MemoryTarget::low));
        note("devtools", view->open_devtools());
        note("message", view->post_page_message("{}"));
        view->snapshot([&](PlatformResult<RgbaPicture> r) {
            // note takes a result without a value, so the picture is dropped and only success or
            // the error text is handed on.
            note("snapshot", r ? PlatformResult<void>{} : PlatformResult<void>(std::unexpected(r.error())));
        });
        view->clear_cache([&](PlatformResult<void> r) { note("cache", r); });
        m_system.remove_store("/d/other", STORE_A, [&](PlatformResult<void> r) { note("store", r); });
        // The callbacks write into out by reference, so they must have run before it is returned.
        m_system.sim_loop().run_pending();
        return out;
    };
    // The baseline: with the features on, none of these calls is refused. Without it, a call that
    // is always unavailable could be blamed on a feature.
    EXPECT_TRUE(unavailable().empty());
    for (const auto& c : cases) {
        m_system.web_engine().set_feature(c.feature, false);
        EXPECT_EQ(unavailable(), std::vector<std::string>{c.call}) << c.call;
        EXPECT_FALSE(m_system.features().has(c.feature));
        // Switched on again so that the next round has a single feature off; otherwise the names
        // would pile up from case to case.
        m_system.web_engine().set_feature(c.feature, true);
    }
}

TEST_F(SimWebViewTest, WithoutAudioEventsOrFailureDetailsThoseNeverReachTheView)
{
    auto view = make("svc-a", "https://a.example/");
    m_system.web_engine().set_feature(WebViewFeature::audio_events, false);
    m_system.web_engine().set_feature(WebViewFeature::failure_details, false);
    view->page_audio(true);
    view->process_failure(ProcessFailureKind::render_exited, "crashed", -11);
    // The same failure is sent again with the details allowed, so the two log lines differ by the
    // feature alone. audio_events stays off.
    m_system.web_engine().set_feature(WebViewFeature::failure_details, true);
    view->process_failure(ProcessFailureKind::render_exited, "crashed", -11);
    EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "svc-a audio on"), 0);
    // Counting from the end relies on the two failures being the last lines; nothing runs the loop
    // in between, so no page event can slip in.
    EXPECT_EQ(m_log[m_log.size() - 2], "svc-a failed");
    EXPECT_EQ(m_log.back(), "svc-a failed, crashed, exit code -11");
}

TEST_F(SimWebViewTest, TheCoresCallsAreRecordedInOrderAndChangeWhatTheViewShows)
{
    auto a = make("svc-a", "https://a.example/");
    auto b = make("svc-b", "https://b.example/", STORE_B);
    ASSERT_TRUE(a->hide());
    ASSERT_TRUE(b->focus());
    ASSERT_TRUE(a->set_zoom(1.5));
    ASSERT_TRUE(a->show());
    ASSERT_TRUE(a->focus());
    ASSERT_TRUE(a->post_page_message(R"({"ombrix":"__ombrixPill","args":[]})"));
    std::vector<std::string> calls;
    // Calls are kept by label, so the focus call on svc-b is not in this list. A call without an
    // argument gives its bare name, with no trailing space.
    for (auto& c : m_system.web_engine().calls_of("svc-a"))
        calls.push_back(c.call + (c.argument.empty() ? "" : " " + c.argument));
    // The zoom is recorded with six decimals, so 1.5 reads "1.500000", and the message is kept
    // exactly as it was posted.
    EXPECT_EQ(calls, (std::vector<std::string>{"create https://a.example/", "hide", "set_zoom 1.500000", "show",
                                               "focus", R"(post_page_message {"ombrix":"__ombrixPill","args":[]})"}));
    EXPECT_TRUE(a->visible());
    EXPECT_TRUE(a->focused());
    EXPECT_FALSE(b->focused()) << "one view has the focus at a time";
    EXPECT_EQ(a->zoom(), 1.5);
}

TEST_F(SimWebViewTest, ALabelIsTakenOnlyWhileItsViewLivesAndViewsKeepTheirOrder)
{
    auto a = make("svc-a", "https://a.example/");
    auto b = make("svc-b", "https://b.example/", STORE_B);
    auto again = m_system.create_webview(*m_main, {.label = "svc-a"});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "a web view labelled svc-a exists already");
    ASSERT_TRUE(a->close());
    EXPECT_FALSE(m_system.webview("svc-a"));
    // The label is free once its view has closed. The new view joins at the end, which is why
    // svc-b comes first below.
    ASSERT_TRUE(m_system.create_webview(*m_main, {.label = "svc-a"}));
    std::vector<std::string> labels;
    for (auto& v : m_system.window_webviews("main"))
        labels.push_back(v->label());
    EXPECT_EQ(labels, (std::vector<std::string>{"svc-b", "svc-a"}));
    EXPECT_FALSE(a->alive()) << "the old handle stays closed";
}

TEST(WebViewFeatureNames, EveryFeatureReadsBackFromItsOwnName)
{
    // Walks the enumerators from 0 up to count_, so a feature added before count_ is checked
    // without a change here and fails with its index if it has no name.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(WebViewFeature::count_); ++i) {
        auto feature = static_cast<WebViewFeature>(i);
        auto name = web_view_feature_name(feature);
        ASSERT_TRUE(name) << i;
        EXPECT_EQ(web_view_feature_from_name(*name), feature) << *name;
    }
    // count_ marks the end of the list and is no feature, so it must have no name and its spelling
    // must not be read as one.
    EXPECT_FALSE(web_view_feature_name(WebViewFeature::count_));
    EXPECT_FALSE(web_view_feature_from_name("count_"));
    // Pins one actual spelling; the round trip above would also pass with names that were wrong in
    // both directions.
    EXPECT_EQ(web_view_feature_name(WebViewFeature::store_removal), "store_removal");
}

} // namespace
} // namespace ombrix::platform::sim
