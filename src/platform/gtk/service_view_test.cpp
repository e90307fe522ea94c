/*
 * Opens web views on a local HTTP server and checks sign-ins, engine processes, stores, scripts,
 * history, popups and pixels. Most test pages write what they observe into document.title as JSON;
 * the fixture's callbacks file titles, loads, failures and history under the view's label in
 * m_seen, and the tests wait with run_until for the record they expect. Process isolation is
 * measured by comparing the sets of engine process ids before and after a view opens. The "before"
 * set therefore has to be taken ahead of open(), and a stale title has to be cleared before
 * waiting for a new one that may read the same.
 */
#include "desktop_test_support.h"
#include "engine_processes.h"
#include "local_http_server.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <gdk/gdkx.h>

#include <csignal>
#include <filesystem>
#include <set>

namespace ombrix::platform::gtk {
namespace {

using nlohmann::json;
using testing::run_until;

// The page puts what it sees of its store into its title; "?set=X" first signs in as X.
constexpr std::string_view STORE_PAGE = R"html(<!doctype html><html><head><script>
const who = new URLSearchParams(location.search).get('set');
if (who) { document.cookie = 'sid=' + who + '; max-age=86400; path=/'; localStorage.setItem('k', who); }
document.title = JSON.stringify({ cookie: document.cookie, storage: localStorage.getItem('k') });
</script></head><body></body></html>)html";

// Reports again on each visibility or size change, so the title follows hide, show and zoom.
// innerWidth counts CSS pixels: a view 400 wide reports 400 at zoom 1 and 320 at zoom 1.25. The
// flat colour without margins lets a test probe any point of the page.
constexpr std::string_view LOOK_PAGE = R"html(<!doctype html><html><head><style>
html, body { margin: 0; height: 100%; background: rgb(200, 30, 60); }
</style><script>
const report = () => { document.title = JSON.stringify({ hidden: document.hidden, width: innerWidth }); };
document.addEventListener('visibilitychange', report);
addEventListener('resize', report);
report();
</script></head><body></body></html>)html";

// One flat colour, so that a single pixel tells whether the chrome or the service view is on top
// there.
constexpr std::string_view CHROME_PAGE = R"html(<!doctype html><html><head><style>
html, body { margin: 0; height: 100%; background: rgb(0, 200, 0); }
</style></head><body></body></html>)html";

// The opener asks for a popup without a click; the popup reports whether it knows its opener and its store.
constexpr std::string_view OPENER_PAGE = R"html(<!doctype html><html><head><script>
document.cookie = 'sid=P; max-age=86400; path=/';
const popup = window.open('/popup', 'sign-in');
document.title = popup ? 'opened' : 'refused';
</script></head><body></body></html>)html";

// The opener sets its cookie before it calls window.open, so this page sees sid=P only when it
// shares the opener's store.
constexpr std::string_view POPUP_PAGE = R"html(<!doctype html><html><head><script>
document.title = JSON.stringify({ opener: window.opener !== null, cookie: document.cookie });
</script></head><body></body></html>)html";

// Reports whether the document-start script ran before the page's own, in the page and in its frame.
constexpr std::string_view FRAMED_PAGE = R"html(<!doctype html><html><head><script>
const mine = window.early === true;
addEventListener('load', () => {
  document.title = JSON.stringify({ page: mine, frame: frames[0].early === true });
});
</script></head><body><iframe src="/store"></iframe></body></html>)html";

// The flags are read while the head is parsed: a site script counts only if it ran before this one
// and set its flag on the page's own window object.
constexpr std::string_view SITES_PAGE = R"html(<!doctype html><html><head><script>
document.title = JSON.stringify({ host: window.host === 1, any: window.any === 1, blocked: window.blocked === 1,
                                  elsewhere: window.elsewhere === 1 });
</script></head><body></body></html>)html";

// Paints nothing of its own: the view's background colour shows.
constexpr std::string_view BARE_PAGE = R"html(<!doctype html><html><head></head><body></body></html>)html";

// These two must equal the CSS backgrounds of LOOK_PAGE and CHROME_PAGE, while CORNER_COLOUR is in
// no page and is handed to set_shape. The three lie at least 360 apart by distance(), far beyond
// the tolerance of 12 used on screen pixels.
constexpr Rgba PAGE_COLOUR{200, 30, 60, 255};
constexpr Rgba CHROME_COLOUR{0, 200, 0, 255};
constexpr Rgba CORNER_COLOUR{20, 40, 230, 255};

// What one label's callbacks have delivered so far. The title keeps just the latest value, while
// the lists grow over all navigations until a test erases the entry.
struct Seen {
    std::string title;
    std::vector<PageLoadEvent> loads;
    std::vector<ProcessFailure> failures;
    std::vector<HistoryEvent> history;
};

// Each test gets its own server, temporary folder and window; views are opened into that window
// with open().
class ServiceViewTest : public testing::DesktopTest {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs and has to cope with a
    // half-built fixture.
    void SetUp() override
    {
        ASSERT_EQ(m_server.error(), "");
        m_server.pages["/store"] = std::string(STORE_PAGE);
        m_server.pages["/look"] = std::string(LOOK_PAGE);
        m_server.pages["/bare"] = std::string(BARE_PAGE);
        m_server.pages["/opener"] = std::string(OPENER_PAGE);
        m_server.pages["/popup"] = std::string(POPUP_PAGE);
        m_server.pages["/framed"] = std::string(FRAMED_PAGE);
        m_server.pages["/sites"] = std::string(SITES_PAGE);
        // The chrome page comes from the application's assets, not from the HTTP server, and is
        // reached through asset_url.
        assets().pages["/chrome.html"] = {.mime_type = "text/html", .body = std::string(CHROME_PAGE)};
        // GLib replaces the X's with a unique suffix and returns a string the caller must free,
        // hence the copy into m_root before g_free.
        char* root = g_dir_make_tmp("service-view-test-XXXXXX", nullptr);
        ASSERT_NE(root, nullptr);
        m_root = root;
        g_free(root);
        auto window = system().create_window({.label = "main", .title = "Fixture", .inner_size = {800, 600}});
        ASSERT_TRUE(window.has_value());
        m_window = *window;
    }
    void TearDown() override
    {
        // Null when SetUp stopped before the window was made.
        if (m_window)
            (void)m_window->destroy();
        // With an error_code a folder that cannot be deleted does not throw, so left-over data
        // does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    // A service view that reports into m_seen[label].
    std::shared_ptr<WebView> open(WebViewOptions options)
    {
        // Taken before `options` is moved away; each callback keeps its own copy, since it runs
        // long after this function has returned.
        std::string label = options.label;
        options.hardware_acceleration = false;
        // The callbacks go in before the view is created, so that its first title and load are
        // recorded too.
        options.on_title = [this, label](std::string_view title) { m_seen[label].title = title; };
        options.on_page_load = [this, label](const PageLoadEvent& e) { m_seen[label].loads.push_back(e); };
        options.on_process_failure = [this, label](const ProcessFailure& f) { m_seen[label].failures.push_back(f); };
        options.on_history = [this, label](const HistoryEvent& h) { m_seen[label].history.push_back(h); };
        auto view = system().create_webview(*m_window, std::move(options));
        // The error is read only when the check fails, because gtest evaluates the streamed part
        // just then; a result that holds a view has no error to read.
        EXPECT_TRUE(view.has_value()) << view.error();
        // Null after a failed creation, with the failure already recorded. The popup handler hands
        // this value straight back to the engine side.
        return view ? *view : nullptr;
    }

    bool wait_loaded(const std::string& label, std::size_t n = 1)
    {
        // Counts every finished load since the label's record began, not since this call. After a
        // first load and a reload the caller passes 2; with 1 it would return at once on the old
        // load.
        return run_until([&] {
            return std::ranges::count_if(m_seen[label].loads,
                                         [](auto& e) { return e.stage == PageLoadStage::finished; }) >= long(n);
        });
    }

    // The page's report in its title, once it has one that parses.
    std::optional<json> title_report(const std::string& label)
    {
        // An empty title is not valid JSON, so a new or cleared record keeps waiting. A report
        // that is already there is returned at once, and plain words such as "opened" never parse,
        // so those pages need a different wait.
        if (!run_until([&] { return json::accept(m_seen[label].title); }))
            return std::nullopt;
        return json::parse(m_seen[label].title);
    }

    // Waits until none of `pids` is left among this process's descendants.
    static bool all_gone(const std::set<int>& pids, EngineProcess kind)
    {
        // An empty `pids` is satisfied at once, so the set must be gathered while the view is
        // still open.
        return run_until([&] {
            auto now = engine_processes(kind);
            return std::ranges::none_of(pids, [&](int pid) { return now.contains(pid); });
        });
    }

    // The ids in `after` that were not in `before`: {10, 12} and {10, 12, 15} give {15}.
    // set_difference needs sorted input, which std::set provides; processes that ended in between
    // do not show up.
    static std::set<int> added(const std::set<int>& before, const std::set<int>& after)
    {
        std::set<int> fresh;
        std::ranges::set_difference(after, before, std::inserter(fresh, fresh.end()));
        return fresh;
    }

    // Turns the callback's answer into a return value. A timeout comes back as the error "no
    // answer", which a caller comparing error texts can tell from a refusal.
    PlatformResult<void> remove_store(const StoreId& id)
    {
        std::optional<PlatformResult<void>> answer;
        system().remove_store(m_root, id, [&](PlatformResult<void> r) { answer = std::move(r); });
        if (!run_until([&] { return answer.has_value(); }))
            return std::unexpected(std::string("no answer"));
        return *answer;
    }

    testing::LocalHttpServer m_server;
    // Holds the folders that views have to themselves, and is also the shared folder for views
    // that give a store_id.
    std::filesystem::path m_root;
    std::shared_ptr<Window> m_window;
    // Looking up a label creates its entry, so a wait may start before the first callback. Map
    // entries stay where they are when others are added, so a reference to one remains valid until
    // that label is erased.
    std::map<std::string, Seen> m_seen;
};

// Ids of two stores that can lie side by side in one shared data folder.
constexpr StoreId STORE_B{0xb0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr StoreId STORE_C{0xc0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xff};

// View a has a folder of its own and view b a store in the shared folder. Both load the same
// origin, so only the store can keep their sign-ins apart.
TEST_F(ServiceViewTest, TwoServicesOfOneOriginKeepTheirOwnSignInAndAServiceKeepsItsAcrossARestart)
{
    auto own_folder = m_root / "sessions" / "a";
    auto web_before = engine_processes(EngineProcess::web);
    auto net_before = engine_processes(EngineProcess::network);
    auto a = open({.label = "svc-a", .url = m_server.url("/store?set=A"), .data_folder = own_folder});
    auto a_seen = title_report("svc-a");
    ASSERT_TRUE(a_seen);
    EXPECT_EQ((*a_seen)["cookie"], "sid=A");
    ASSERT_TRUE(wait_loaded("svc-a"));
    // Gathered before b opens; otherwise b's processes would be in the sets and the wait after a's
    // close could not end.
    auto a_web = added(web_before, engine_processes(EngineProcess::web));
    auto a_net = added(net_before, engine_processes(EngineProcess::network));

    auto b = open({.label = "svc-b", .url = m_server.url("/store"), .data_folder = m_root, .store_id = STORE_B});
    auto b_seen = title_report("svc-b");
    ASSERT_TRUE(b_seen);
    // Same page without "?set", so anything other than an empty cookie and null storage would have
    // leaked from a.
    EXPECT_EQ(*b_seen, (json{{"cookie", ""}, {"storage", nullptr}}));
    // Checks what was sent to the server as well as what the page can read.
    EXPECT_EQ(m_server.requests.back().cookie, "");
    EXPECT_TRUE(std::filesystem::is_directory(store_folder(m_root, STORE_B)));
    EXPECT_TRUE(std::filesystem::is_directory(own_folder / "EBWebView" / "Default"));

    // The restart: every process of the first view ends before the second view starts on its folder.
    ASSERT_TRUE(a->close());
    ASSERT_TRUE(all_gone(a_web, EngineProcess::web));
    ASSERT_TRUE(all_gone(a_net, EngineProcess::network));
    // The old title already says sid=A; left in place, it would satisfy title_report before the
    // new view had loaded anything.
    m_seen.erase("svc-a");
    // This address has no "?set", so the sign-in can come only from the folder. The page gives its
    // cookie a max-age because a session cookie would not be kept across a restart.
    auto again = open({.label = "svc-a", .url = m_server.url("/store"), .data_folder = own_folder});
    auto after = title_report("svc-a");
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, (json{{"cookie", "sid=A"}, {"storage", "A"}}));
    EXPECT_EQ(m_server.requests.back().cookie, "sid=A");
}

TEST_F(ServiceViewTest, TheServerSeesTheEnginesBrowserAgentOrTheServicesOwn)
{
    auto plain = open({.label = "svc-plain", .url = m_server.url("/store"), .data_folder = m_root / "plain"});
    ASSERT_TRUE(wait_loaded("svc-plain"));
    std::string agent = m_server.requests.back().user_agent;
    EXPECT_THAT(agent, ::testing::StartsWith("Mozilla/5.0 ("));
    EXPECT_THAT(agent, ::testing::HasSubstr(" Safari/605.1.15"));
    // Leaving out the first letter catches the name with a capital or a small initial.
    EXPECT_THAT(agent, ::testing::Not(::testing::HasSubstr("mbrix")));
    EXPECT_THAT(agent, ::testing::Not(::testing::HasSubstr("platform_gtk")));

    auto own = open({.label = "svc-own", .url = m_server.url("/store"), .data_folder = m_root / "own",
                     .user_agent = "FixtureAgent/2.0 (test)"});
    ASSERT_TRUE(wait_loaded("svc-own"));
    // Compared in full: the service's own agent replaces the engine's and nothing is appended to
    // it.
    EXPECT_EQ(m_server.requests.back().user_agent, "FixtureAgent/2.0 (test)");
}

TEST_F(ServiceViewTest, EveryKindOfStoreGetsAWebAndANetworkProcessOfItsOwnThatEndWithItsView)
{
    // One way to say where a view keeps its data; an empty data_folder means the view names none.
    struct Case {
        const char* what;
        std::filesystem::path data_folder;
        std::optional<StoreId> store_id;
    };
    std::vector<Case> cases{
        {"a folder of its own", m_root / "own", std::nullopt},
        {"a store in the shared folder", m_root, STORE_B},
        {"no folder", {}, std::nullopt},
    };
    // Profile folder of the view without a data folder, remembered so that its removal can be
    // checked after the loop.
    std::filesystem::path left_behind;
    // Another view stays open throughout: nobody shares its processes.
    auto beside = open({.label = "svc-n", .url = m_server.url("/store"), .data_folder = m_root / "n"});
    ASSERT_TRUE(wait_loaded("svc-n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A label per case gives each an empty record, so wait_loaded cannot be satisfied by the
        // case before.
        std::string label = std::string("svc-") + c.what;
        auto web_before = engine_processes(EngineProcess::web);
        auto net_before = engine_processes(EngineProcess::network);
        auto view = open({.label = label, .url = m_server.url("/store"), .data_folder = c.data_folder,
                          .store_id = c.store_id});
        ASSERT_TRUE(wait_loaded(label));
        // The processes of svc-n were running before and are not counted. Were the new view to
        // share an existing network process, nothing would be added and `net` would have size 0
        // instead of 1.
        auto web = added(web_before, engine_processes(EngineProcess::web));
        auto net = added(net_before, engine_processes(EngineProcess::network));
        EXPECT_EQ(web.size(), 1u);
        EXPECT_EQ(net.size(), 1u) << "a network process shared with another store";
        // Asked for while the view is open, because the lookup goes by the label of a live view.
        auto folder = system().desktop_webview(label)->profile_folder();
        EXPECT_TRUE(std::filesystem::is_directory(folder));

        ASSERT_TRUE(view->close());
        EXPECT_TRUE(all_gone(web, EngineProcess::web));
        EXPECT_TRUE(all_gone(net, EngineProcess::network));
        // A named folder must outlast its view, as the sign-in lives there. For the unnamed one
        // just the path is kept here, since its removal is expected later.
        if (c.data_folder.empty())
            left_behind = folder;
        else
            EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
    // The next view clears away the folder of the view without one, whose processes have all gone.
    ASSERT_FALSE(left_behind.empty());
    auto next = open({.label = "svc-next", .url = m_server.url("/store")});
    EXPECT_TRUE(run_until([&] { return !std::filesystem::exists(left_behind); }))
        << "the data of a view without a folder outlived it";
    // Closing the other views and clearing the left-over folder must not have touched this one.
    EXPECT_TRUE(beside->alive());
}

TEST_F(ServiceViewTest, AKilledWebProcessIsOneCrashAndAReloadBringsThePageBack)
{
    auto web_before = engine_processes(EngineProcess::web);
    auto view = open({.label = "svc-p", .url = m_server.url("/store"), .data_folder = m_root / "p"});
    ASSERT_TRUE(wait_loaded("svc-p"));
    auto web = added(web_before, engine_processes(EngineProcess::web));
    // Exactly one, so that the id killed below is surely this view's process.
    ASSERT_EQ(web.size(), 1u);

    ::kill(*web.begin(), SIGKILL);
    // The reload has to come after the failure is reported; before that, the view may not yet know
    // that its process is gone.
    ASSERT_TRUE(run_until([&] { return !m_seen["svc-p"].failures.empty(); }));
    ASSERT_TRUE(view->reload());
    // The second finished load is the reload's; the first was counted before the kill.
    ASSERT_TRUE(wait_loaded("svc-p", 2));
    // Checked only after the reload has finished, so that a second report of the same death would
    // have had time to arrive.
    ASSERT_EQ(m_seen["svc-p"].failures.size(), 1u);
    EXPECT_EQ(m_seen["svc-p"].failures[0].kind, ProcessFailureKind::render_exited);
    EXPECT_EQ(process_failure_details(m_seen["svc-p"].failures[0]), ", crashed");
}

// Goes through a store's life in order: sign in, clear the cache, try to remove the store while it
// is in use, close the view, remove it.
TEST_F(ServiceViewTest, ClearingTheCacheKeepsTheSignInAndAStoreIsRemovedOnlyOnceItsViewIsGone)
{
    auto view = open({.label = "svc-c", .url = m_server.url("/store?set=C"), .data_folder = m_root,
                      .store_id = STORE_C});
    ASSERT_TRUE(title_report("svc-c"));
    // Empty until the callback runs, which keeps "no answer yet" apart from an answer that is an
    // error.
    std::optional<PlatformResult<void>> cleared;
    view->clear_cache([&](PlatformResult<void> r) { cleared = r; });
    ASSERT_TRUE(run_until([&] { return cleared.has_value(); }));
    EXPECT_TRUE(*cleared) << cleared->error();
    // The report before and after clearing should be the same, so without this the check would
    // pass on the old title.
    m_seen["svc-c"].title.clear();
    ASSERT_TRUE(view->navigate(m_server.url("/store")));
    auto seen = title_report("svc-c");
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (json{{"cookie", "sid=C"}, {"storage", "C"}}));

    // Left unanswered on purpose while the view is closed further down; the callback must still be
    // called.
    std::optional<PlatformResult<void>> cut_short;
    view->clear_cache([&](PlatformResult<void> r) { cut_short = r; });

    // The view is still open on this store, so the removal must be refused and the folder left
    // alone.
    EXPECT_EQ(remove_store(STORE_C).error(), "the store is in use");
    EXPECT_TRUE(std::filesystem::exists(store_folder(m_root, STORE_C)));
    EXPECT_TRUE(remove_store(STORE_B)) << "a store that was never made is no error";

    ASSERT_TRUE(view->close());
    // Waits for an answer of either kind; what is tested is that closing the view does not swallow
    // the callback.
    ASSERT_TRUE(run_until([&] { return cut_short.has_value(); }));
    // Either it finished before the close, or the close cut it short.
    if (!*cut_short) {
        EXPECT_EQ(cut_short->error(), "the web view is gone");
    }
    std::optional<PlatformResult<void>> removed;
    // Tried again until it succeeds, because the engine may hold the store for a while after
    // close() returns. Each try waits for its own answer inside remove_store.
    ASSERT_TRUE(run_until([&] {
        removed = remove_store(STORE_C);
        return removed->has_value();
    }));
    EXPECT_FALSE(std::filesystem::exists(store_folder(m_root, STORE_C)));
    // Only the store's own folder goes; the shared folder around it may hold other stores.
    EXPECT_TRUE(std::filesystem::exists(m_root));
}

// The counterpart of the cache test: the same steps, but here cookie and localStorage must both be
// gone afterwards.
TEST_F(ServiceViewTest, ClearingTheDataDropsTheSignInAndTheSiteStorage)
{
    auto view = open({.label = "svc-c", .url = m_server.url("/store?set=C"), .data_folder = m_root,
                      .store_id = STORE_C});
    ASSERT_TRUE(title_report("svc-c"));
    std::optional<PlatformResult<void>> cleared;
    view->clear_data([&](PlatformResult<void> r) { cleared = r; });
    ASSERT_TRUE(run_until([&] { return cleared.has_value(); }));
    EXPECT_TRUE(*cleared) << cleared->error();
    // Drops the signed-in report, which would otherwise be taken for the page's answer after the
    // clearing.
    m_seen["svc-c"].title.clear();
    ASSERT_TRUE(view->navigate(m_server.url("/store")));
    auto seen = title_report("svc-c");
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (json{{"cookie", ""}, {"storage", nullptr}}));

    ASSERT_TRUE(view->close());
    std::optional<PlatformResult<void>> after_close;
    // On a closed view the callback is still called, with an error, so a caller never waits in
    // vain.
    view->clear_data([&](PlatformResult<void> r) { after_close = r; });
    ASSERT_TRUE(run_until([&] { return after_close.has_value(); }));
    EXPECT_FALSE(*after_close);
}

TEST_F(ServiceViewTest, APagesPrintReachesTheEnginesPrintSignal)
{
    auto view = open({.label = "svc-r", .url = m_server.url("/look"), .data_folder = m_root / "r",
                      .bounds = {0, 0, 400, 300}});
    ASSERT_TRUE(m_window->show());
    ASSERT_TRUE(wait_loaded("svc-r"));
    WebKitWebView* native = system().desktop_webview("svc-r")->native();
    // Counted by the signal handler through its address.
    int prints = 0;
    // Handled here, so that no print dialog waits for a person.
    gulong id = g_signal_connect(native, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer data) {
                                     ++*static_cast<int*>(data);
                                     return gboolean(TRUE);
                                 }),
                                 &prints);
    std::optional<PlatformResult<std::string>> done;
    // The comma expression makes the script's result the plain value 1, whatever print() returns.
    view->evaluate_in_page("window.print(), 1", [&](PlatformResult<std::string> r) { done = std::move(r); });
    ASSERT_TRUE(run_until([&] { return done.has_value(); }));
    EXPECT_TRUE(run_until([&] { return prints == 1; }));
    // The handler points at the local `prints`, so it must be disconnected before the test
    // returns.
    g_signal_handler_disconnect(native, id);
}

TEST_F(ServiceViewTest, AHiddenViewsPageIsHiddenAndZoomAndMuteTakeEffect)
{
    auto view = open({.label = "svc-v", .url = m_server.url("/look"), .data_folder = m_root / "v",
                      .bounds = {0, 0, 400, 300}});
    ASSERT_TRUE(m_window->show());
    // A plain string comparison works because JSON.stringify writes the keys in the order the page
    // lists them.
    ASSERT_TRUE(run_until([&] { return m_seen["svc-v"].title == R"({"hidden":false,"width":400})"; }));

    ASSERT_TRUE(view->set_zoom(1.25));
    // Zoom shrinks the page's CSS width: 400 / 1.25 = 320 here and 400 / 2 = 200 below, while the
    // view's own rectangle stays the same.
    EXPECT_TRUE(run_until([&] { return m_seen["svc-v"].title == R"({"hidden":false,"width":320})"; }));
    ASSERT_TRUE(view->set_zoom(2.0));
    EXPECT_TRUE(run_until([&] { return m_seen["svc-v"].title == R"({"hidden":false,"width":200})"; }));
    ASSERT_TRUE(view->hide());
    // Hiding the view must reach the page as a visibilitychange event; nothing else in this step
    // makes it write a new title.
    EXPECT_TRUE(run_until([&] { return json::parse(m_seen["svc-v"].title)["hidden"] == true; }));
    ASSERT_TRUE(view->show());
    EXPECT_TRUE(run_until([&] { return json::parse(m_seen["svc-v"].title)["hidden"] == false; }));

    // The page's report says nothing about muting, so the engine's own state is asked.
    WebKitWebView* native = system().desktop_webview("svc-v")->native();
    ASSERT_TRUE(view->set_muted(true));
    EXPECT_TRUE(webkit_web_view_get_is_muted(native));
    ASSERT_TRUE(view->set_muted(false));
    EXPECT_FALSE(webkit_web_view_get_is_muted(native));
}

// The injected script stores whether document.body was still null, so `early` is true only if it
// ran before the body was parsed. The frame has no such variable when the script skips it, and
// undefined === true gives false. The page reports on load, once its frame has loaded as well.
TEST_F(ServiceViewTest, DocumentStartScriptsRunBeforeThePagesOwnInTheTopFrameOnly)
{
    auto view = open({.label = "svc-d", .url = m_server.url("/framed"), .data_folder = m_root / "d",
                      .document_start_scripts = {"window.early = document.body === null;"}});
    auto seen = title_report("svc-d");
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (json{{"page", true}, {"frame", false}}));
}

// The engine itself keeps a site script to its lists, whatever the script's text does.
TEST_F(ServiceViewTest, SiteScriptsRunOnlyWhereTheirListsAllow)
{
    // Each script has a list of addresses where it may run and a list where it may not. The first
    // two match the server with a fixed and with any scheme, the third is blocked on it, and the
    // fourth is allowed only on another host.
    auto view = open({.label = "svc-s", .url = m_server.url("/sites"), .data_folder = m_root / "s",
                      .site_scripts = {{"window.host = 1;", {"http://127.0.0.1/*"}, {}},
                                       {"window.any = 1;", {"*://127.0.0.1/*"}, {}},
                                       {"window.blocked = 1;", {}, {"*://127.0.0.1/*"}},
                                       {"window.elsewhere = 1;", {"https://*.example.com/*"}, {}}}});
    auto seen = title_report("svc-s");
    ASSERT_TRUE(seen);
    // The two true flags show that site scripts had already run, so the two false ones are not
    // merely early.
    EXPECT_EQ(*seen, (json{{"host", true}, {"any", true}, {"blocked", false}, {"elsewhere", false}}));
}

TEST_F(ServiceViewTest, HistoryEventsFollowNavigationBackAndForward)
{
    auto view = open({.label = "svc-h", .url = m_server.url("/store"), .data_folder = m_root / "h"});
    // The first page must be in the history before the second navigation, or there would be
    // nothing to go back to.
    ASSERT_TRUE(wait_loaded("svc-h"));
    ASSERT_TRUE(view->navigate(m_server.url("/look")));
    // Stays valid while callbacks append to the list, so the waits below see new events through
    // it.
    auto& history = m_seen["svc-h"].history;
    ASSERT_TRUE(run_until([&] { return !history.empty() && history.back().can_back; }));
    EXPECT_EQ(history.back().url, m_server.url("/look"));
    // Also prepares the next wait: the latest event cannot go forward yet, so one that can must
    // stem from go_back().
    EXPECT_FALSE(history.back().can_forward);
    ASSERT_TRUE(view->go_back());
    ASSERT_TRUE(run_until([&] { return history.back().can_forward; }));
    EXPECT_EQ(history.back().url, m_server.url("/store"));
    EXPECT_FALSE(history.back().can_back);
}

// Covers a view without a popup handler, then one whose handler opens the popup itself, and
// finally what remains once both views are closed.
TEST_F(ServiceViewTest, APopupIsTheOpenersRelatedViewOnItsStoreAndNoHandlerMeansNoPopup)
{
    // Every window.open reaches the handler, with or without the user's input (the core judges the gesture),
    // so the opener page needs no synthesised click.
    auto refusing = open({.label = "svc-refusing", .data_folder = m_root / "r"});
    ASSERT_TRUE(refusing->navigate(m_server.url("/opener")));
    // "refused" is not JSON, so this waits for any title instead of using title_report.
    ASSERT_TRUE(run_until([&] { return !m_seen["svc-refusing"].title.empty(); }));
    EXPECT_EQ(m_seen["svc-refusing"].title, "refused");

    auto web_before = engine_processes(EngineProcess::web);
    auto net_before = engine_processes(EngineProcess::network);
    std::vector<NewWindowRequest> requests;
    std::shared_ptr<WebView> popup;
    WebViewOptions options{.label = "svc-opener", .data_folder = m_root / "o", .bounds = {0, 0, 300, 200}};
    // The view returned here becomes the page's window.open result. The popup is given neither
    // address nor data folder: both the page to load and the store come through its opener.
    options.on_new_window = [&](const NewWindowRequest& request) {
        requests.push_back(request);
        popup = open({.label = "popup-o-1", .bounds = {320, 0, 300, 200}, .opener = "svc-opener"});
        return popup;
    };
    auto opener = open(std::move(options));
    // Navigated only after open() has returned, so that the view is known as "svc-opener" when the
    // handler names it as the popup's opener.
    ASSERT_TRUE(opener->navigate(m_server.url("/opener")));
    auto seen = title_report("popup-o-1");
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, (json{{"opener", true}, {"cookie", "sid=P"}}));
    EXPECT_EQ(m_seen["svc-opener"].title, "opened");
    ASSERT_EQ(requests.size(), 1u);
    // The page asked for "/popup"; the request carries the full address.
    EXPECT_EQ(requests[0].url, m_server.url("/popup"));
    EXPECT_FALSE(requests[0].user_gesture);
    // One new process serves both views, which is what lets the popup reach window.opener.
    EXPECT_EQ(added(web_before, engine_processes(EngineProcess::web)).size(), 1u) << "the popup has a process of its own";

    // The popup keeps its opener's store alive; both gone, nothing of either is left.
    auto web = added(web_before, engine_processes(EngineProcess::web));
    auto net = added(net_before, engine_processes(EngineProcess::network));
    ASSERT_TRUE(opener->close());
    // Closing the opener must not take the popup along, although they share a process and a store.
    ASSERT_TRUE(popup->alive());
    ASSERT_TRUE(popup->close());
    EXPECT_TRUE(all_gone(web, EngineProcess::web));
    EXPECT_TRUE(all_gone(net, EngineProcess::network));
    // The opener is looked up by label when the view is created, so a label whose view has closed
    // gives an error instead of a view with a store of its own.
    EXPECT_EQ(system().create_webview(*m_window, {.label = "popup-late", .opener = "svc-opener"}).error(),
              "the view that opens the popup is gone");
}

// --- pictures

double distance(const std::uint8_t* p, Rgba c)
{
    // Sum of the three channel differences, from 0 to 765; alpha is ignored. The bytes are widened
    // to int first, so 20 - 200 is -180 and counts as 180 instead of wrapping round.
    return std::abs(p[0] - c.red) + std::abs(p[1] - c.green) + std::abs(p[2] - c.blue);
}

TEST_F(ServiceViewTest, ASnapshotShowsThePage)
{
    auto view = open({.label = "svc-s", .url = m_server.url("/look"), .data_folder = m_root / "s",
                      .bounds = {0, 0, 320, 200}});
    ASSERT_TRUE(m_window->show());
    ASSERT_TRUE(wait_loaded("svc-s"));
    std::optional<PlatformResult<RgbaPicture>> shot;
    view->snapshot([&](PlatformResult<RgbaPicture> p) { shot = std::move(p); });
    ASSERT_TRUE(run_until([&] { return shot.has_value(); }));
    ASSERT_TRUE(*shot) << shot->error();
    const RgbaPicture& picture = **shot;
    ASSERT_GT(picture.width, 0u);
    // Four bytes a pixel and no padding between rows, which the loop below relies on when it steps
    // by 4 through the whole buffer.
    ASSERT_EQ(picture.rgba.size(), std::size_t(picture.width) * picture.height * 4);
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            sum[c] += picture.rgba[i + c];
    double n = double(picture.rgba.size() / 4);
    // The cast cuts off the fraction, so adding 0.5 rounds to the nearest value: 199.7 becomes
    // 200.
    std::uint8_t mean[3] = {std::uint8_t(sum[0] / n + 0.5), std::uint8_t(sum[1] / n + 0.5), std::uint8_t(sum[2] / n + 0.5)};
    // The 6 is shared by all three channels: a mean of 202,31,61 is off by 2 + 1 + 1 = 4 and
    // passes.
    EXPECT_LE(distance(mean, PAGE_COLOUR), 6) << int(mean[0]) << "," << int(mean[1]) << "," << int(mean[2]);

    ASSERT_TRUE(view->close());
    std::optional<PlatformResult<RgbaPicture>> late;
    // A snapshot of a closed view must answer with an error, not stay silent.
    view->snapshot([&](PlatformResult<RgbaPicture> p) { late = std::move(p); });
    ASSERT_TRUE(run_until([&] { return late.has_value(); }));
    EXPECT_EQ(late->error(), "the web view is gone");
}

TEST_F(ServiceViewTest, APageWithoutABackgroundShowsTheViewsColourUntilItIsSetAgain)
{
    const Rgba dark{22, 22, 25, 255};
    const Rgba white{255, 255, 255, 255};
    auto view = open({.label = "svc-bare", .url = m_server.url("/bare"), .background = dark,
                      .data_folder = m_root / "bare", .bounds = {0, 0, 320, 200}});
    ASSERT_TRUE(m_window->show());
    ASSERT_TRUE(wait_loaded("svc-bare"));
    // Takes a new snapshot on every call and averages it. A timeout, an error or an empty picture
    // gives no colour; the last would otherwise mean dividing by zero pixels.
    auto mean_colour = [&]() -> std::optional<Rgba> {
        std::optional<PlatformResult<RgbaPicture>> shot;
        view->snapshot([&](PlatformResult<RgbaPicture> p) { shot = std::move(p); });
        if (!run_until([&] { return shot.has_value(); }) || !*shot || (*shot)->rgba.empty())
            return std::nullopt;
        const auto& rgba = (*shot)->rgba;
        double sum[3] = {0, 0, 0};
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            for (int c = 0; c < 3; ++c)
                sum[c] += rgba[i + c];
        double n = double(rgba.size() / 4);
        return Rgba{std::uint8_t(sum[0] / n + 0.5), std::uint8_t(sum[1] / n + 0.5), std::uint8_t(sum[2] / n + 0.5), 255};
    };
    // No colour counts as no match, so a wait around this simply tries again with another
    // snapshot.
    auto near = [](std::optional<Rgba> seen, Rgba wanted) {
        if (!seen)
            return false;
        std::uint8_t p[3] = {seen->red, seen->green, seen->blue};
        return distance(p, wanted) <= 6;
    };
    EXPECT_TRUE(near(mean_colour(), dark));
    ASSERT_TRUE(view->set_background_color(white));
    // The new colour may reach a snapshot only after a repaint, so snapshots are repeated until
    // one shows it.
    EXPECT_TRUE(run_until([&] { return near(mean_colour(), white); })) << "the page shows white at once";

    ASSERT_TRUE(view->close());
    EXPECT_EQ(view->set_background_color(white).error(), "the web view is gone");
}

// The screen as the X server shows it, through ImageMagick; none when it cannot be taken.
GdkPixbuf* screen_picture(const std::string& file)
{
    std::string command = "import -window root " + file;
    gint status = -1;
    // Starting the command and its success are separate: import may start and still exit with an
    // error, which only the wait status shows.
    if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr))
        return nullptr;
    // The caller owns the picture and must unref it; null when the file cannot be read as an
    // image.
    return gdk_pixbuf_new_from_file(file.c_str(), nullptr);
}

// Address of the first byte of a pixel, which must lie inside the picture. Rows may be padded, so
// the row stride is used and not width times channels: with stride 2400 and 3 channels, (10, 2)
// lies at 2 * 2400 + 10 * 3 = 4830.
const std::uint8_t* pixel(GdkPixbuf* picture, int x, int y)
{
    return gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) +
           x * gdk_pixbuf_get_n_channels(picture);
}

TEST_F(ServiceViewTest, AViewLiesInItsRectangleWithCornersInTheBackdropColourAndTheChromeInItsHole)
{
    // Holes are offered on X11 only; elsewhere the same test expects the page to show where the
    // hole would be.
    bool hole = system().features().has(WebViewFeature::cut_out);
    EXPECT_EQ(hole, GDK_IS_X11_DISPLAY(gdk_display_get_default()));
    WebViewOptions chrome_options{.label = "chrome", .url = system().asset_url("chrome.html")};
    // The chrome fills the window. It is not opened through open(), so nothing of it is recorded
    // in m_seen and its colour on screen is the only sign that it has painted.
    chrome_options.auto_resize = true;
    chrome_options.hardware_acceleration = false;
    auto chrome = system().create_webview(*m_window, std::move(chrome_options));
    ASSERT_TRUE(chrome.has_value());
    const LogicalRect bounds{100, 80, 400, 300};
    // Measured from the view's own corner: it covers the view's top right, which in the window is
    // x 400 to 500 and y 80 to 140.
    const LogicalRect cut{300, 0, 100, 60};
    auto view = open({.label = "svc-stage", .url = m_server.url("/look"), .data_folder = m_root / "stage",
                      .bounds = bounds});
    // Without support for holes the call returns an error, yet the corners must still be rounded:
    // the corner probes below apply in both cases.
    auto shaped = view->set_shape({.corner_radius = 24, .corner_color = CORNER_COLOUR, .cut_out = cut});
    EXPECT_EQ(shaped.has_value(), hole);
    ASSERT_TRUE(m_window->show());
    ASSERT_TRUE(wait_loaded("svc-stage"));

    GtkWidget* toplevel = GTK_WIDGET(static_cast<DesktopWindow&>(*m_window).native());
    struct Probe {
        const char* what;
        double x, y; // in the window
        Rgba colour;
    };
    // Points are in window coordinates. With radius 24, the point 2,2 from the top-left corner is
    // about 31 from the arc's centre at 24,24 and so outside the rounding; the centre itself must
    // show the page. The top-right corner has no probe because the hole takes it up.
    std::vector<Probe> probes{
        {"the view's middle", bounds.x + 150, bounds.y + 200, PAGE_COLOUR},
        {"the view's top-left corner", bounds.x + 2, bounds.y + 2, CORNER_COLOUR},
        {"the view's bottom-right corner", bounds.x + bounds.width - 3, bounds.y + bounds.height - 3, CORNER_COLOUR},
        {"just inside the rounding", bounds.x + 24, bounds.y + 24, PAGE_COLOUR},
        {"the chrome left of the view", bounds.x - 20, bounds.y + 100, CHROME_COLOUR},
        {"the chrome below the view", bounds.x + 200, bounds.y + bounds.height + 20, CHROME_COLOUR},
    };
    if (hole)
        probes.push_back({"the hole", bounds.x + cut.x + 50, bounds.y + cut.y + 30, CHROME_COLOUR});
    else
        probes.push_back({"where the hole would be", bounds.x + cut.x + 50, bounds.y + cut.y + 30, PAGE_COLOUR});

    // The last picture stays in the working directory, where the failure message points to it.
    std::string file = (std::filesystem::current_path() / "service_view_stage.png").string();
    std::string wrong;
    auto next_try = std::chrono::steady_clock::now();
    auto screen_shows = [&] {
        // Each picture costs a child process that blocks this one, so at most one is taken every
        // 300 ms; the polls in between just answer "not yet".
        if (std::chrono::steady_clock::now() < next_try)
            return false;
        next_try = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        GdkPixbuf* picture = screen_picture(file);
        if (!picture) {
            wrong = "no screenshot";
            return false;
        }
        int ox = 0, oy = 0;
        // The picture shows the whole screen, so the window's position is added to every probe:
        // with the window at 10,30 the probe at 450,110 is read at 460,140.
        gdk_window_get_origin(gtk_widget_get_window(toplevel), &ox, &oy);
        // Started afresh for each picture, so that a failure message describes the last one only.
        wrong.clear();
        for (auto& p : probes) {
            const std::uint8_t* px = pixel(picture, ox + int(p.x), oy + int(p.y));
            if (distance(px, p.colour) > 12)
                wrong += std::string(p.what) + " is " + std::to_string(px[0]) + "," + std::to_string(px[1]) + "," +
                         std::to_string(px[2]) + "; ";
        }
        g_object_unref(picture);
        return wrong.empty();
    };
    // The first frames of two fresh web processes reach the screen late on a busy machine: the limit only
    // catches a view that never paints.
    EXPECT_TRUE(run_until(screen_shows, std::chrono::seconds(90))) << wrong << " (see " << file << ")";

    // A hidden view takes its corners with it: the chrome shows everywhere.
    ASSERT_TRUE(view->hide());
    // screen_shows refers to this same list, so changing the colours here changes what it looks
    // for.
    for (auto& p : probes)
        p.colour = CHROME_COLOUR;
    EXPECT_TRUE(run_until(screen_shows)) << "hidden: " << wrong << " (see " << file << ")";
}

} // namespace
} // namespace ombrix::platform::gtk
