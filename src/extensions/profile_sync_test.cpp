/*
 * Checks the sync from two sides: plan_sync and remember_once as plain functions, and whole passes
 * against a simulated engine. SyncFixture sets up one service, "a", with its view and extension
 * folders; a test then shapes the stored state and the profile, calls sync, and looks at the
 * profile, the state, the save requests and the calls the view received. The simulated loop runs
 * only when told to, so a test can also step in before the completions arrive.
 */
#include "extensions/profile_sync.h"

#include "extensions/extensions_folder.h"
#include "extensions/package_test_support.h"
#include "extensions/runtime_flag.h"
#include "services/create_view.h"
#include "services/data_folders.h"
#include "services/deferred_navigation.h"
#include "services/services_test_fixture.h"
#include "state/save_requests.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix::extensions {
namespace {

using platform::ProfileExtension;
using platform::sim::SimExtensionFailure;
using platform::sim::SimExtensions;
using Entry = SimExtensions::Entry;

// Uses service "a" and the folder name "f-" plus the id, the same pattern that installed() gives a
// stored record.
ViewExtension wanted(std::string id, std::optional<std::string> wv_id = std::nullopt, bool reinstall = false)
{
    return {"a", id, "Ext " + id, "f-" + id, "/x/f-" + id, std::move(wv_id), reinstall};
}

// One row of the plan table: the first three lists are plan_sync's arguments, `plan` is the
// expected answer.
struct PlanCase {
    std::string name;
    std::vector<ProfileExtension> listed;
    std::vector<ViewExtension> wanted;
    std::vector<std::string> known;
    std::vector<SyncAction> plan;
};

TEST(PlanSync, ActionsFollowTheListingThenTheWantedOrder)
{
    using K = SyncActionKind;
    // Indexes in the expected plans refer to different lists: remove and enable count in the
    // listing, add counts in the wanted list. In the last row, add 0 is therefore extension 1, not
    // the listed x.
    const std::vector<PlanCase> cases = {
        {"all wanted present and on", {{"w1", true}, {"w2", true}}, {wanted("1", "w1"), wanted("2", "w2")}, {"w1", "w2"}, {}},
        {"a wanted one that is off is turned on", {{"w1", false}}, {wanted("1", "w1")}, {"w1"}, {{K::enable, 0}}},
        {"ours no longer wanted goes, a foreign one stays", {{"old", true}, {"foreign", false}}, {}, {"old"},
         {{K::remove, 0}}},
        {"a wvId of another installed extension counts as ours", {{"w9", true}}, {wanted("1", "w1")}, {"w1", "w9"},
         {{K::remove, 0}, {K::add, 0}}},
        {"reinstall removes and adds", {{"w1", true}}, {wanted("1", "w1", true)}, {"w1"}, {{K::remove, 0}, {K::add, 0}}},
        {"reinstall of one never added only adds", {}, {wanted("1", "w1", true)}, {"w1"}, {{K::add, 0}}},
        {"without a wvId it is added", {{"w1", true}}, {wanted("1")}, {"w1"}, {{K::remove, 0}, {K::add, 0}}},
        {"a wvId the profile lacks is added", {}, {wanted("1", "w1"), wanted("2", "w2")}, {},
         {{K::add, 0}, {K::add, 1}}},
        {"removals before enables in listing order, adds last", {{"x", true}, {"w2", false}, {"y", true}},
         {wanted("1"), wanted("2", "w2")}, {"x", "y"}, {{K::remove, 0}, {K::enable, 1}, {K::remove, 2}, {K::add, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan_sync(c.listed, c.wanted, c.known), c.plan) << c.name;
}

TEST(RememberOnce, KeepsEachOnceAndTheNewest256)
{
    std::vector<std::string> list = {"a", "b"};
    // A text already present changes nothing, not even its place in the list.
    EXPECT_FALSE(remember_once(list, "a"));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(remember_once(list, "c"));
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "c"}));

    std::vector<std::string> full;
    for (int i = 0; i < 256; ++i)
        full.push_back("id" + std::to_string(i));
    // The list starts at the limit with id0 to id255, so the new entry makes 257 and id0 is
    // dropped.
    EXPECT_TRUE(remember_once(full, "new"));
    ASSERT_EQ(full.size(), MAX_EXTENSION_INSTALLS);
    EXPECT_EQ(full.front(), "id1");
    EXPECT_EQ(full.back(), "new");
}

// The application with service "a", its extensions folder holding one folder per installed extension, and
// the view svc-a in its store, as a build makes it.
class SyncFixture {
public:
    // Folders come before the view, and the view before `store`, whose key is read from it. No
    // sync runs here, so a test can still change the state and fill the profile.
    explicit SyncFixture(AppState initial) : f(std::move(initial))
    {
        // From here save requests land in a queue the tests can count.
        f.shared->set_save_channel(saves);
        f.app.local_data_folder = root.path();
        auto folder = extensions_dir(f.app);
        std::filesystem::create_directories(folder);
        // The loop runs over a copy of the state, which lives until the loop ends, so the lock
        // isn't held while files are written.
        for (const auto& e : state().settings.extensions) {
            std::filesystem::create_directories(folder / e.folder);
            testing::write_bytes(folder / e.folder / "manifest.json", testing::manifest_json(e.name));
        }
        platform::WebViewOptions options;
        options.label = "svc-a";
        options.url = "about:blank";
        options.data_folder = shared_data_dir(f.app);
        options.store_id = store_uuid("a");
        view = *f.system.create_webview(*f.system.window("main"), std::move(options));
        // The key under which the simulated engine files this view's profile; put() and profiles()
        // need the same one.
        store = f.system.sim_webview("svc-a")->store_key();
    }

    // A copy taken under the lock, so a test can compare it without holding the lock.
    AppState state()
    {
        auto guard = f.shared->lock();
        return f.shared->state;
    }

    // The simulated engine derives an id from the folder, so a test can know beforehand which id
    // an add will yield.
    std::string id_of(std::string_view folder_name) { return SimExtensions::id_of_folder(extensions_dir(f.app) / folder_name); }

    // The hook a build calls, with the view's first navigation waiting when `first` is set.
    void sync(bool first)
    {
        std::optional<std::vector<ViewExtension>> list;
        {
            // The lock covers the building of the list only and is released before the sync, whose
            // completions take it themselves.
            auto guard = f.shared->lock();
            list = service_extension_folders(f.shared->state, "a", extensions_dir(f.app));
        }
        std::shared_ptr<DeferredNavigation> deferred;
        if (first)
            deferred = std::make_shared<DeferredNavigation>(f.app.loop(), view, "https://a.example/");
        // Empties the queue, so that saves->waiting() afterwards tells of this pass alone.
        saves->take_all();
        // The only reference to `deferred` is given away here. Keeping one would hold back the
        // navigation the tests wait for.
        load_service_extensions(f.app, view, std::move(list), std::move(deferred));
        // Works through the completions waiting in the simulated loop, so the pass is over when
        // sync returns.
        f.system.sim_loop().run_pending();
    }

    std::vector<std::string> view_calls(std::string_view call)
    {
        std::vector<std::string> out;
        // Keeps the order of the calls and their arguments, so that a test can check both how
        // often and where the view navigated.
        for (const auto& c : f.system.web_engine().calls_of("svc-a"))
            if (c.call == call)
                out.push_back(c.argument);
        return out;
    }

    std::vector<Entry> profile() { return f.system.sim_extensions().profiles()[store].entries; }

    std::vector<std::string> profile_calls()
    {
        std::vector<std::string> out;
        for (const auto& c : f.system.sim_extensions().calls())
            out.push_back(c.call);
        return out;
    }

    // Declared first and so destroyed last: the application and its view are gone before their
    // folder is deleted.
    testing::TempFolder root;
    ombrix::testing::ServicesFixture f;
    std::shared_ptr<SaveRequestQueue> saves = std::make_shared<SaveRequestQueue>();
    std::shared_ptr<platform::WebView> view;
    std::string store;
};

// A stored record as an install leaves it. Without a wv_id it has not been added to a profile yet.
Extension installed(std::string id, std::optional<std::string> wv_id = std::nullopt)
{
    Extension e;
    e.id = id;
    e.name = "Ext " + id;
    e.folder = "f-" + id;
    e.wv_id = std::move(wv_id);
    return e;
}

// `extensions` are the installed ones, `on` the ids that service "a" runs; an extension can be
// installed without being on.
AppState one_service(std::vector<Extension> extensions, std::vector<std::string> on, bool extensions_on = true)
{
    AppState state;
    Service s;
    s.id = "a";
    s.name = "A";
    s.url = "https://a.example/";
    s.extensions = std::move(on);
    state.services.push_back(s);
    state.settings.extensions = std::move(extensions);
    state.settings.extensions_on = extensions_on;
    return state;
}

TEST(ProfileSync, OffOrPrivateNavigatesAtOnceAndLeavesTheProfileAlone)
{
    for (bool make_private : {false, true}) {
        // One flag covers both cases. In the first round it turns extensions off with an ordinary
        // service; in the second they are on and the service is private.
        auto state = one_service({installed("e1")}, {"e1"}, make_private);
        state.services[0].is_private = make_private;
        SyncFixture s(state);
        s.sync(true);
        EXPECT_EQ(s.view_calls("navigate"), (std::vector<std::string>{"https://a.example/"})) << make_private;
        // Not even the profile is asked for, so the navigation can't depend on the engine's
        // answer.
        EXPECT_TRUE(s.f.system.sim_extensions().calls().empty()) << make_private;
    }
}

TEST(ProfileSync, AProfileThatHoldsEverythingNavigatesAfterTheListingWithoutAReload)
{
    SyncFixture s(one_service({installed("e1")}, {"e1"}));
    auto id = s.id_of("f-e1");
    {
        auto guard = s.f.shared->lock();
        // With the id recorded and the entry listed as on, the plan is empty, which is the case
        // under test.
        s.f.shared->state.settings.extensions[0].wv_id = id;
    }
    s.f.system.sim_extensions().put(s.store, "svc-a", {{id, true, extensions_dir(s.f.app) / "f-e1"}});
    s.sync(true);
    EXPECT_EQ(s.profile_calls(), (std::vector<std::string>{"profile", "list"}));
    EXPECT_EQ(s.view_calls("navigate"), (std::vector<std::string>{"https://a.example/"}));
    // Nothing changed in the profile, so the page has no reason to load twice.
    EXPECT_TRUE(s.view_calls("reload").empty());
    EXPECT_EQ(s.saves->waiting(), 0U);
}

TEST(ProfileSync, AWantedOneThatIsOffIsTurnedOnAndNothingIsTurnedOff)
{
    SyncFixture s(one_service({installed("e1")}, {"e1"}));
    auto id = s.id_of("f-e1");
    {
        auto guard = s.f.shared->lock();
        s.f.shared->state.settings.extensions[0].wv_id = id;
    }
    // Both are off, but just the first is wanted. The second has an id that is neither wanted nor
    // known.
    s.f.system.sim_extensions().put(s.store, "svc-a",
                                    {{id, false, extensions_dir(s.f.app) / "f-e1"}, {"foreignoff", false, "/elsewhere"}});
    // No first navigation is waiting, as with a view already loaded, so the change has to show as
    // one reload.
    s.sync(false);
    auto entries = s.profile();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_FALSE(entries[1].enabled) << "a foreign extension is never touched";
    EXPECT_EQ(s.view_calls("reload").size(), 1U);
}

TEST(ProfileSync, OursNoLongerWantedIsRemovedAndAForeignOneLeftAnEmptyListReloads)
{
    // The extension is installed but the service runs none, so the wanted list is empty rather
    // than missing; a missing one would leave the profile alone.
    SyncFixture s(one_service({installed("e1")}, {}));
    {
        auto guard = s.f.shared->lock();
        // The remembered installs are what marks "oldours" as the program's own. "foreign" isn't
        // among them and stays.
        s.f.shared->state.settings.extension_installs = {"oldours"};
    }
    s.f.system.sim_extensions().put(s.store, "svc-a", {{"oldours", true, "/gone"}, {"foreign", true, "/theirs"}});
    s.sync(false);
    auto entries = s.profile();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].id, "foreign");
    EXPECT_EQ(s.view_calls("reload").size(), 1U);
    EXPECT_TRUE(s.view_calls("navigate").empty());
}

TEST(ProfileSync, AReinstallRemovesAndAddsInOneSyncThenClearsTheMarkWithTheNewId)
{
    auto e = installed("e1", "oldcopy");
    // Service b still has to replace its own copy, so its mark must survive the sync of service a.
    e.reinstall = {"a", "b"};
    SyncFixture s(one_service({e}, {"e1"}));
    s.f.system.sim_extensions().put(s.store, "svc-a", {{"oldcopy", true, "/old"}});
    s.sync(true);
    // The order matters: the old copy is gone before the new one is added, both within a single
    // pass.
    EXPECT_EQ(s.profile_calls(), (std::vector<std::string>{"profile", "list", "remove", "add"}));
    auto new_id = s.id_of("f-e1");
    ASSERT_EQ(s.profile(), (std::vector<Entry>{{new_id, true, extensions_dir(s.f.app) / "f-e1"}}));
    auto state = s.state();
    EXPECT_EQ(state.settings.extensions[0].wv_id, new_id);
    EXPECT_EQ(state.settings.extensions[0].reinstall, (std::vector<std::string>{"b"}));
    // The old id was never among the remembered installs here, so the new one stands alone.
    EXPECT_EQ(state.settings.extension_installs, (std::vector<std::string>{new_id}));
    EXPECT_GT(s.saves->waiting(), 0U);
    EXPECT_EQ(s.view_calls("navigate"), (std::vector<std::string>{"https://a.example/"}));
}

TEST(ProfileSync, AFailedAddKeepsTheIdAndTheMarkAndStillNavigatesOnce)
{
    auto e = installed("e1", "oldcopy");
    // The profile is empty, so the plan holds the add alone and the failure hits that very step.
    e.reinstall = {"a"};
    SyncFixture s(one_service({e}, {"e1"}));
    s.f.system.sim_extensions().set_failure(SimExtensionFailure::add);
    // The log belongs to the whole process and has lines from earlier tests, so the count before
    // is needed.
    auto before = ombrix::testing::process_log_lines().size();
    s.sync(true);
    auto state = s.state();
    // The old id and the mark are what make a later sync try the add again.
    EXPECT_EQ(state.settings.extensions[0].wv_id, "oldcopy");
    EXPECT_EQ(state.settings.extensions[0].reinstall, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(state.settings.extension_installs.empty());
    EXPECT_EQ(s.view_calls("navigate"), (std::vector<std::string>{"https://a.example/"}));
    auto lines = ombrix::testing::process_log_lines();
    ASSERT_GT(lines.size(), before);
    EXPECT_NE(lines.back().find("extensions: couldn't add Ext e1: "), std::string::npos) << lines.back();
}

TEST(ProfileSync, FailingStepsAreLoggedAndTheContinuationRunsExactlyOnce)
{
    struct Case {
        SimExtensionFailure failure;
        std::string line;
    };
    const std::vector<Case> cases = {
        {SimExtensionFailure::list, "extensions: couldn't list a service's: "},
        {SimExtensionFailure::remove, "extensions: couldn't remove one: "},
        {SimExtensionFailure::enable, "extensions: couldn't turn one on: "},
    };
    for (const auto& c : cases) {
        // A new fixture for each failure, so that calls and profile entries don't carry over.
        SyncFixture s(one_service({installed("e1")}, {"e1"}));
        auto id = s.id_of("f-e1");
        {
            auto guard = s.f.shared->lock();
            s.f.shared->state.settings.extensions[0].wv_id = id;
            s.f.shared->state.settings.extension_installs = {"stale"};
        }
        // Chosen so that one pass has both a removal, of "stale", and an enable, of the recorded
        // id. Each injected failure thus finds its step; the list failure comes before either.
        s.f.system.sim_extensions().put(s.store, "svc-a", {{id, false, "/f"}, {"stale", true, "/s"}});
        s.f.system.sim_extensions().set_failure(c.failure);
        auto before = ombrix::testing::process_log_lines().size();
        s.sync(true);
        // The exact list also catches a second navigation, should a failed step release the guard
        // twice.
        EXPECT_EQ(s.view_calls("navigate"), (std::vector<std::string>{"https://a.example/"})) << c.line;
        auto lines = ombrix::testing::process_log_lines();
        bool logged = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                                  [&](const std::string& l) { return l.find(c.line) != std::string::npos; });
        EXPECT_TRUE(logged) << c.line;
    }
}

TEST(ProfileSync, AViewGoneBeforeTheListingAnswersNeverNavigates)
{
    SyncFixture s(one_service({installed("e1")}, {"e1"}));
    std::optional<std::vector<ViewExtension>> list;
    {
        auto guard = s.f.shared->lock();
        list = service_extension_folders(s.f.shared->state, "a", extensions_dir(s.f.app));
    }
    load_service_extensions(s.f.app, s.view, std::move(list),
                            std::make_shared<DeferredNavigation>(s.f.app.loop(), s.view, "https://a.example/"));
    // Closed after the listing was requested but before the loop has run, so its completion finds
    // a view that is gone.
    ASSERT_TRUE(s.view->close());
    s.f.system.sim_loop().run_pending();
    // The navigation is still released, but a dead view must not be sent anywhere.
    EXPECT_TRUE(s.view_calls("navigate").empty());
}

TEST(ProfileSync, TooOldIsLoggedOnceAndViewsLoadNormally)
{
    auto before = ombrix::testing::process_log_lines().size();
    // The second round uses a new application in the same process. The flag outlives the first,
    // which is why one line is expected and not two.
    for (int round = 0; round < 2; ++round) {
        SyncFixture s(one_service({installed("e1")}, {"e1"}));
        s.f.system.sim_extensions().set_failure(SimExtensionFailure::too_old);
        s.sync(true);
        EXPECT_EQ(s.view_calls("navigate"), (std::vector<std::string>{"https://a.example/"}));
        EXPECT_EQ(extensions_runtime_ok(), std::optional<bool>(false));
        EXPECT_TRUE(s.profile().empty());
    }
    auto lines = ombrix::testing::process_log_lines();
    auto logged = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), [](const std::string& l) {
        return l.find("extensions: this WebView2 Runtime is too old (needs ICoreWebView2Profile7)") != std::string::npos;
    });
    EXPECT_EQ(logged, 1);
    // A profile that answers makes it supported again.
    SyncFixture s(one_service({installed("e1")}, {"e1"}));
    // Leaves the process-wide flag as supported, so later tests don't inherit the failure.
    s.sync(true);
    EXPECT_EQ(extensions_runtime_ok(), std::optional<bool>(true));
}

TEST(ProfileSync, AnAddOfAnIdAlreadyKnownAndRecordedCausesNoSave)
{
    SyncFixture s(one_service({installed("e1")}, {"e1"}));
    auto id = s.id_of("f-e1");
    {
        auto guard = s.f.shared->lock();
        s.f.shared->state.settings.extensions[0].wv_id = id;
        // Recorded in both places: remember_once then adds nothing, the wv_id is equal and there
        // is no mark, so no reason for a save is left.
        s.f.shared->state.settings.extension_installs = {id};
    }
    // A fresh profile lacks it: it is added again under the same id.
    s.sync(true);
    // The extension was in fact added, which shows that the missing save isn't due to a skipped
    // pass.
    EXPECT_EQ(s.profile().size(), 1U);
    EXPECT_EQ(s.saves->waiting(), 0U);
    EXPECT_EQ(s.state().settings.extension_installs, (std::vector<std::string>{id}));
}

TEST(ProfileSync, A257thInstallDropsTheOldest)
{
    SyncFixture s(one_service({installed("e1")}, {"e1"}));
    std::vector<std::string> full;
    for (int i = 0; i < 256; ++i)
        full.push_back("id" + std::to_string(i));
    {
        auto guard = s.f.shared->lock();
        // Filled to the limit with id0 to id255; the add in this pass brings the 257th.
        s.f.shared->state.settings.extension_installs = full;
    }
    s.sync(false);
    auto installs = s.state().settings.extension_installs;
    ASSERT_EQ(installs.size(), 256U);
    // id0 was the oldest and went, and the id of the new install stands at the end.
    EXPECT_EQ(installs.front(), "id1");
    EXPECT_EQ(installs.back(), s.id_of("f-e1"));
}

} // namespace
} // namespace ombrix::extensions
