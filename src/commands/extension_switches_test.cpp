/*
 * Tests the switch for all extensions, the list kept per service, and the listing and opening of
 * popups. PopupFixture writes two extension packages to a temporary folder, puts matching records
 * in the state and creates the service views; the cases then send commands with JSON arguments and
 * look at answers, windows, saves and recorded profile calls. To reach a state that commands would
 * not give, a case edits the shared state directly through change(). Cases about timing stop a
 * command halfway, at the main loop or at the engine's build, alter something and let it go on.
 */
#include "commands/commands_test_fixture.h"

#include "extensions/extensions_folder.h"
#include "extensions/package_test_support.h"
#include "services/data_folders.h"
#include "shell/background_thread.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <future>

namespace ombrix::commands {
namespace {

using testing::CommandsFixture;

// E1 and E2 are the program's own ids, used in arguments, service lists and window labels. WV1 is
// the engine's id for E1 and appears only in chrome-extension addresses, so mixing the two up
// shows in the tests.
constexpr std::string_view E1 = "0e7c2d6c-7f69-4c55-9d27-0d4b6a1f3e10";
constexpr std::string_view E2 = "5b1f7a90-3c2e-4d8a-9f41-7e6d2c1b0a99";
constexpr std::string_view WV1 = "abcdefghijklmnopabcdefghijklmnop";

Answer failed(std::string_view text)
{
    return std::unexpected(std::string(text));
}

// Takes everything but the extension list and privacy from the shared test service, so that two
// calls with the same arguments can be compared as equal.
Service service(std::string id, std::vector<std::string> extensions, bool is_private = false)
{
    Service s = testing::test_service(std::move(id));
    s.extensions = std::move(extensions);
    s.is_private = is_private;
    return s;
}

// An absent wv_id stands for an extension the engine has not given an id yet; opening its popup is
// then refused.
Extension extension(std::string_view id, std::string folder, std::optional<std::string> wv_id)
{
    Extension e;
    e.id = std::string(id);
    e.name = "Tab Tidy";
    e.folder = std::move(folder);
    e.wv_id = std::move(wv_id);
    return e;
}

// Services a (E1 on), b (E1 on) and private p; E1 has a popup page, E2 none. The views of a and b are
// loaded.
class PopupFixture {
public:
    // The popup path carries a query, while the file written below is plain popup.html. Finding
    // the page on disk and building its address therefore need different parts of the same text.
    explicit PopupFixture(std::string manifest = R"({"manifest_version":3,"name":"Tab Tidy","version":"1","action":{"default_popup":"popup.html?x=1"}})",
                          bool views = true)
        : f(state())
    {
        // Set before extensions_dir is asked, since that folder lies under the local data folder.
        f.app.local_data_folder = root.path();
        auto base = extensions_dir(f.app);
        std::filesystem::create_directories(base / "f1");
        std::filesystem::create_directories(base / "f2");
        extensions::testing::write_bytes(base / "f1" / "manifest.json", manifest);
        extensions::testing::write_bytes(base / "f1" / "popup.html", "<p>hi</p>");
        // This manifest names no popup, which is what makes E2 the extension that is installed but
        // cannot be opened.
        extensions::testing::write_bytes(base / "f2" / "manifest.json", extensions::testing::manifest_json());
        if (views)
            for (std::string id : {"a", "b"})
                make_view(id);
    }

    // The settings-apply step rebuilds views on a thread of its own that reaches the application.
    ~PopupFixture()
    {
        // Real time, unlike the simulated clock below: a thread that never ends holds the test up
        // for 30 seconds at the longest.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (background_threads_running() > 0 && std::chrono::steady_clock::now() < give_up) {
            // Pending main-loop work runs first. The simulated clock moves, by 10 ms, only when
            // there was none and some thread is sleeping on it, so a wait of 50 ms takes five such
            // rounds and hardly any real time.
            if (f.system.sim_loop().run_pending() == 0 && f.system.sim_clock().sleepers() > 0)
                f.system.sim_clock().advance(std::chrono::milliseconds(10));
            else
                std::this_thread::yield();
        }
    }

    // Static, because the constructor needs it before the fixture exists, and because a case can
    // compare the live services with a fresh copy to show that nothing changed.
    static AppState state()
    {
        AppState s;
        s.services = {service("a", {std::string(E1)}), service("b", {std::string(E1), std::string(E2)}),
                      service("p", {}, true)};
        // E2 has an engine id of its own, different from WV1, so its pages count as another
        // extension's when E1's popup is tested.
        s.settings.extensions = {extension(E1, "f1", std::string(WV1)), extension(E2, "f2", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz")};
        s.settings.extensions_on = true;
        return s;
    }

    // Returns void because ASSERT_TRUE needs it; a failure leaves this function only and the
    // constructor carries on.
    void make_view(const std::string& id)
    {
        platform::WebViewOptions options;
        options.label = "svc-" + id;
        options.url = "https://mail.example.com/";
        options.data_folder = shared_data_dir(f.app);
        // The store follows from the service id, so a and b share a data folder but keep separate
        // stores. A popup is later checked to use the store of its own service.
        options.store_id = store_uuid(id);
        ASSERT_TRUE(f.system.create_webview(*f.system.window("main"), std::move(options)));
    }

    Answer open(std::string_view service, std::string_view ext = E1)
    {
        // Doubled braces are fmt's way of writing one, so service a gives
        // {"serviceId":"a","extId":"0e7c2d6c-..."}.
        return f.call("open_extension_popup", fmt::format(R"({{"serviceId":"{}","extId":"{}"}})", service, ext));
    }

    // One label for each pair of service and extension: E1 open in a and in b makes two windows,
    // extpop-a-0e7c2d6c-... and extpop-b-0e7c2d6c-..., which can be closed separately.
    static std::string label(std::string_view service, std::string_view ext = E1)
    {
        return fmt::format("extpop-{}-{}", service, ext);
    }

    // Edits the state under the lock without going through a command, so the edit itself closes no
    // popup and asks for no save.
    template <class F>
    void change(F&& fn)
    {
        auto guard = f.shared->lock();
        fn(f.shared->state);
    }

    // Declared before the fixture and so destroyed after it: the application never outlives its
    // data folder.
    extensions::testing::TempFolder root;
    CommandsFixture f;
};

TEST(ExtensionsOn, TheSameValueStillSavesAndOffClosesEveryExtensionPopup)
{
    PopupFixture p;
    ASSERT_EQ(p.open("a"), Answer("null"));
    ASSERT_EQ(p.open("b"), Answer("null"));
    ASSERT_TRUE(p.f.system.window(PopupFixture::label("a")));

    // Drops the saves counted so far, so that the count below belongs to the command alone.
    p.f.saves->take_all();
    auto on = p.f.call("set_extensions_on", R"({"on":true})");
    ASSERT_TRUE(on.has_value()) << on.error();
    EXPECT_NE(on->find(R"("extensionsOn":true)"), std::string::npos);
    EXPECT_GT(p.f.saves->take_all(), 0U) << "the value it had already";
    EXPECT_TRUE(p.f.system.window(PopupFixture::label("a"))) << "turning on closes nothing";

    auto off = p.f.call("set_extensions_on", R"({"on":false})");
    ASSERT_TRUE(off.has_value()) << off.error();
    EXPECT_NE(off->find(R"("extensionsOn":false)"), std::string::npos);
    EXPECT_FALSE(p.f.state().settings.extensions_on);
    EXPECT_FALSE(p.f.system.window(PopupFixture::label("a")));
    EXPECT_FALSE(p.f.system.window(PopupFixture::label("b")));
    // Only popups close; the main window must survive the sweep.
    EXPECT_TRUE(p.f.system.window("main"));
}

TEST(ServiceExtensions, IdsAreFilteredToInstalledOnesFirstOccurrenceKept)
{
    PopupFixture p;
    auto answer = p.f.call("set_service_extensions",
                           fmt::format(R"({{"id":"a","ids":["{}","nope","{}","{}"]}})", E2, E1, E2));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // From E2, "nope", E1, E2 the unknown id and the second E2 fall out, leaving E2, E1. That is
    // the order asked for, not the installed order E1, E2.
    EXPECT_EQ(p.f.state().services[0].extensions, (std::vector<std::string>{std::string(E2), std::string(E1)}));
    EXPECT_NE(answer->find(fmt::format(R"("extensions":["{}","{}"])", E2, E1)), std::string::npos) << *answer;
}

TEST(ServiceExtensions, RefusalsComeInOrderAndChangeNothing)
{
    struct Case {
        std::string name;
        std::string args;
        bool lock;
        std::string_view answer;
    };
    // The last case breaks two rules at once, an unknown service while locked, and its answer
    // shows which is checked first. The private case asks for an empty list, so the refusal does
    // not depend on there being something to turn on.
    const std::vector<Case> cases = {
        {"private, even with nothing", R"({"id":"p","ids":[]})", false, "Private services never run extensions"},
        {"unknown before private", R"({"id":"zz","ids":[]})", false, "unknown service"},
        {"locked first", R"({"id":"zz","ids":[]})", true, "Unlock Ombrix first"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, so that a lock set in one does not reach the next.
        PopupFixture p;
        // The lock flag is outside AppState, so the argument is ignored; change() is used here for
        // its guard.
        if (c.lock)
            p.change([&](AppState&) { p.f.shared->locked = true; });
        p.f.saves->take_all();
        EXPECT_EQ(p.f.call("set_service_extensions", c.args), failed(c.answer)) << c.name;
        EXPECT_EQ(p.f.saves->take_all(), 0U) << c.name;
        EXPECT_EQ(p.f.state().services, PopupFixture::state().services) << c.name;
    }
}

TEST(ServiceExtensions, TakingOneAwayClosesItsPopupOnlyThereAndResyncsTheView)
{
    PopupFixture p;
    ASSERT_EQ(p.open("a"), Answer("null"));
    ASSERT_EQ(p.open("b"), Answer("null"));
    // Opening the popups may have left calls of its own, and the check below reads the first one
    // recorded.
    p.f.system.sim_extensions().clear_calls();
    ASSERT_TRUE(p.f.call("set_service_extensions", R"({"id":"a","ids":[]})").has_value());
    p.f.settle();
    EXPECT_FALSE(p.f.system.window(PopupFixture::label("a")));
    EXPECT_TRUE(p.f.system.window(PopupFixture::label("b")));
    auto calls = p.f.system.sim_extensions().calls();
    ASSERT_FALSE(calls.empty());
    // Only the first call is fixed: the profile of the view svc-a, the service whose list changed.
    // Later calls are left open.
    EXPECT_EQ(calls.front(), (platform::sim::SimExtensions::Call{"profile", "svc-a", ""}));
}

TEST(ServiceExtensions, WithExtensionsOffTheListIsStoredAndTheProfileLeftAlone)
{
    PopupFixture p;
    p.change([](AppState& s) { s.settings.extensions_on = false; });
    ASSERT_TRUE(p.f.call("set_service_extensions", fmt::format(R"({{"id":"a","ids":["{}"]}})", E2)).has_value());
    p.f.settle();
    EXPECT_EQ(p.f.state().services[0].extensions, (std::vector<std::string>{std::string(E2)}));
    // The calls were not cleared beforehand, so this also says that creating the two views
    // recorded none.
    EXPECT_TRUE(p.f.system.sim_extensions().calls().empty());
}

TEST(ExtensionPopups, ListsThoseWithAPopupAndNothingWhereTheyCannotRun)
{
    PopupFixture p;
    // Service b has both extensions on, but E2 names no popup, so the list holds E1 alone.
    EXPECT_EQ(p.f.call("extension_popups", R"({"serviceId":"b"})"), Answer(fmt::format(R"(["{}"])", E1)));
    EXPECT_EQ(p.f.call("extension_popups", R"({"serviceId":"p"})"), Answer("[]"));
    // An unknown service gets an empty list here, where opening a popup for it is refused with an
    // error.
    EXPECT_EQ(p.f.call("extension_popups", R"({"serviceId":"zz"})"), Answer("[]"));
    p.change([](AppState& s) { s.settings.extensions_on = false; });
    EXPECT_EQ(p.f.call("extension_popups", R"({"serviceId":"b"})"), Answer("[]"));
    p.change([&](AppState& s) {
        // Switched on again, so that the lock is the only reason left for the empty list.
        s.settings.extensions_on = true;
        p.f.shared->locked = true;
    });
    EXPECT_EQ(p.f.call("extension_popups", R"({"serviceId":"b"})"), Answer("[]"));
}

TEST(OpenExtensionPopup, TheWindowRunsThePageInTheServiceProfileWithItsQuery)
{
    PopupFixture p;
    ASSERT_EQ(p.open("a"), Answer("null"));
    auto label = PopupFixture::label("a");
    auto view = p.f.system.sim_webview(label);
    ASSERT_TRUE(view);
    // The engine's id takes the host's place and the manifest's path follows with its query
    // intact.
    EXPECT_EQ(view->options().url, fmt::format("chrome-extension://{}/popup.html?x=1", WV1));
    // Sharing the store with svc-a is what makes the popup run in that service's profile.
    EXPECT_EQ(view->store_key(), p.f.system.sim_webview("svc-a")->store_key());
    auto window = p.f.system.sim_window(label);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), platform::PlatformResult<std::string>("Tab Tidy"));
    auto size = window->inner_size();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 380);
    EXPECT_EQ(size->height, 600);
    EXPECT_EQ(window->min_inner_size(), (platform::LogicalSize{300, 300}));

    // Its own pages only; mailto and other extensions' pages go nowhere.
    EXPECT_TRUE(view->options().navigation_allowed(fmt::format("chrome-extension://{}/other.html", WV1)));
    for (std::string other : {"mailto:x@example.com", "chrome-extension://zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz/p.html"})
        EXPECT_FALSE(view->options().navigation_allowed(other)) << other;
    // Even a page of the same extension gets no second window, though the popup itself may
    // navigate to it.
    EXPECT_EQ(view->options().on_new_window({fmt::format("chrome-extension://{}/x.html", WV1), true, std::nullopt}),
              nullptr);
    EXPECT_FALSE(view->options().on_download_starting({"https://x.example/f.zip", "/tmp/f.zip"}).has_value());
    // Starts empty, so a request that is never answered fails the check just as a granted one
    // does.
    std::optional<bool> allowed;
    view->options().on_permission_request({platform::PermissionKind::camera, "chrome-extension://x/", std::nullopt},
                                          [&](bool a) { allowed = a; });
    EXPECT_EQ(allowed, std::optional<bool>(false));
    // Covers the mailto address above: refusing to navigate must not hand it to the system
    // instead.
    EXPECT_TRUE(p.f.system.sim_opener().calls().empty());
}

TEST(OpenExtensionPopup, WhileLockedALinkOutOpensNothing)
{
    PopupFixture p;
    ASSERT_EQ(p.open("a"), Answer("null"));
    auto view = p.f.system.sim_webview(PopupFixture::label("a"));
    ASSERT_TRUE(view);
    // Locked only after the popup was built, so its handlers have to go by the lock as it is when
    // they are called, not as it was when they were made.
    p.change([&](AppState&) { p.f.shared->locked = true; });
    EXPECT_FALSE(view->options().navigation_allowed("https://out.example/"));
    EXPECT_EQ(view->options().on_new_window({"https://out.example/", true, std::nullopt}), nullptr);
    EXPECT_TRUE(p.f.system.sim_opener().calls().empty());
}

TEST(OpenExtensionPopup, TwoQuickOpensBuildOneWindow)
{
    PopupFixture p;
    std::vector<std::promise<Answer>> answered(2);
    auto first = answered[0].get_future();
    auto second = answered[1].get_future();
    auto args = fmt::format(R"({{"serviceId":"a","extId":"{}"}})", E1);
    p.f.layer().invoke({"open_extension_popup", args, "chrome", "main", "ombrix://localhost"},
                       [&](Answer a) { answered[0].set_value(std::move(a)); });
    // The first waits for the main thread, which this test is: the second arrives while it is under way.
    while (p.f.system.sim_loop().pending() == 0)
        std::this_thread::yield();
    p.f.layer().invoke({"open_extension_popup", args, "chrome", "main", "ombrix://localhost"},
                       [&](Answer a) { answered[1].set_value(std::move(a)); });
    // Both commands need the main thread, so each round runs the loop until both have answered.
    // The second wait is zero because the first already paces the rounds.
    while (first.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready ||
           second.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        p.f.settle();
    EXPECT_EQ(first.get(), Answer("null"));
    // The later call is not refused for coming too soon; it gets the same answer as the first.
    EXPECT_EQ(second.get(), Answer("null"));
    EXPECT_TRUE(p.f.system.window(PopupFixture::label("a")));
}

TEST(OpenExtensionPopup, AnOpenOneIsRestoredFromMinimisedAndFocused)
{
    PopupFixture p;
    ASSERT_EQ(p.open("a"), Answer("null"));
    auto window = p.f.system.window(PopupFixture::label("a"));
    ASSERT_TRUE(window->minimize());
    // From here a new window cannot be made, so a "null" answer can only come from using the
    // existing one.
    p.f.system.fail_window_creations("a second window would be made");
    EXPECT_EQ(p.open("a"), Answer("null"));
    EXPECT_EQ(window->is_minimized(), platform::PlatformResult<bool>(false));
    EXPECT_EQ(window->is_focused(), platform::PlatformResult<bool>(true));
}

TEST(OpenExtensionPopup, RefusalsInTheirOrder)
{
    struct Case {
        std::string name;
        std::function<void(PopupFixture&)> set_up;
        std::string service;
        std::string_view ext;
        std::string_view answer;
    };
    // Several cases break more than one rule to fix the order. Service p is private and has no
    // extensions on, yet the answer is the private one; E2 on service a is neither turned on nor
    // has a popup, and the former is reported. A missing engine id, an unusable one and a closed
    // view share one sentence. The id "ab/cd" is unusable because its slash would end the host
    // part of a chrome-extension address.
    const std::vector<Case> cases = {
        {"unknown service", [](PopupFixture&) {}, "zz", E1, "unknown service"},
        {"gone extension", [](PopupFixture&) {}, "a", "11111111-2222-4333-8444-555555555555", "That extension is already gone"},
        {"private", [](PopupFixture&) {}, "p", E1, "Private services never run extensions"},
        {"extensions off", [](PopupFixture& p) { p.change([](AppState& s) { s.settings.extensions_on = false; }); }, "a",
         E1, "Browser extensions are turned off in Settings"},
        {"not on for the service", [](PopupFixture&) {}, "a", E2, "That extension isn\u2019t turned on for this service"},
        {"no engine id yet", [](PopupFixture& p) { p.change([](AppState& s) { s.settings.extensions[0].wv_id.reset(); }); },
         "a", E1, "Open this service first, then try again"},
        {"an engine id that is no plain name",
         [](PopupFixture& p) { p.change([](AppState& s) { s.settings.extensions[0].wv_id = "ab/cd"; }); }, "a", E1,
         "Open this service first, then try again"},
        {"asleep", [](PopupFixture& p) { ASSERT_TRUE(p.f.system.webview("svc-a")->close()); }, "a", E1,
         "Open this service first, then try again"},
        {"no popup page", [](PopupFixture&) {}, "b", E2, "That extension has no popup"},
        {"the engine cannot build it", [](PopupFixture& p) { p.f.system.fail_window_creations("no room"); }, "a", E1,
         "Ombrix couldn\u2019t open that extension"},
    };
    for (const auto& c : cases) {
        PopupFixture p;
        // Runs after the views are built, so a failure of window creation set here strikes the
        // popup alone.
        c.set_up(p);
        EXPECT_EQ(p.open(c.service, c.ext), failed(c.answer)) << c.name;
        EXPECT_FALSE(p.f.system.window(PopupFixture::label(c.service, c.ext))) << c.name;
    }
}

TEST(OpenExtensionPopup, AStateChangedWhileBuildingClosesTheWindowWithItsSentence)
{
    struct Case {
        std::string name;
        std::function<void(PopupFixture&)> change;
        std::string_view answer;
    };
    // In the last case service a still lists E1 while the installed record is gone. The answer is
    // that it is not turned on, not that it is already gone as when the call starts that way.
    const std::vector<Case> cases = {
        {"locked", [](PopupFixture& p) { p.change([&](AppState&) { p.f.shared->locked = true; }); }, "Unlock Ombrix first"},
        {"switched off", [](PopupFixture& p) { p.change([](AppState& s) { s.settings.extensions_on = false; }); },
         "Browser extensions are turned off in Settings"},
        {"taken off the service", [](PopupFixture& p) { p.change([](AppState& s) { s.services[0].extensions.clear(); }); },
         "That extension isn\u2019t turned on for this service"},
        {"uninstalled", [](PopupFixture& p) { p.change([](AppState& s) { s.settings.extensions.erase(s.settings.extensions.begin()); }); },
         "That extension isn\u2019t turned on for this service"},
    };
    for (const auto& c : cases) {
        PopupFixture p;
        // Set after the fixture has built its service views, so the build held back is the
        // popup's.
        p.f.system.web_engine().hold(platform::sim::SimHeld::build);
        std::promise<Answer> answered;
        auto answer = answered.get_future();
        p.f.layer().invoke({"open_extension_popup", fmt::format(R"({{"serviceId":"a","extId":"{}"}})", E1), "chrome",
                            "main", "ombrix://localhost"},
                           [&](Answer a) { answered.set_value(std::move(a)); });
        // A held build shows that the command has passed its first checks. A change made sooner
        // would be caught by those and not by the check after the build.
        while (p.f.system.web_engine().held_answers(platform::sim::SimHeld::build) == 0)
            p.f.settle();
        c.change(p);
        p.f.system.web_engine().release(platform::sim::SimHeld::build);
        while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            p.f.settle();
        EXPECT_EQ(answer.get(), failed(c.answer)) << c.name;
        // The answer may come before the window's closing has run on the main loop.
        p.f.settle();
        EXPECT_FALSE(p.f.system.window(PopupFixture::label("a"))) << c.name;
    }
}

} // namespace
} // namespace ombrix::commands
