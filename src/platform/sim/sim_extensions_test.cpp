/*
 * Drives the simulated browser extensions through the platform's interfaces and checks what each
 * profile then holds, which set failures reach the caller and which calls were recorded. Adding,
 * removing, enabling and listing answer through completions that the main loop runs, so a test
 * starts the call, runs the pending jobs and only then reads what its lambda captured. Views with
 * the same store id lead to the same profile.
 */
#include "platform/sim/sim_system.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace ombrix::platform::sim {
namespace {

// A plain object rather than a gtest fixture, so FailuresAsSet can build a new system for each
// case and no failure or entry carries over.
class ExtensionsFixture {
public:
    ExtensionsFixture()
    {
        // The process id keeps test processes that run side by side apart. Fixtures within one
        // process use the same path in turn.
        folder = std::filesystem::temp_directory_path() / ("ombrix-sim-ext-" + std::to_string(::getpid()));
        for (std::string name : {"one", "two"}) {
            std::filesystem::create_directories(folder / name);
            std::ofstream(folder / name / "manifest.json") << "{}";
        }
        window = *system.create_window({.label = "main", .title = "t"});
    }
    ~ExtensionsFixture()
    {
        // With an error code a failed removal doesn't throw, which in a destructor would end the
        // program.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The data folder is the same for all views, so the store id alone decides which profile a
    // view gets.
    std::shared_ptr<WebView> view(std::string label, std::optional<StoreId> store)
    {
        WebViewOptions options;
        options.label = std::move(label);
        options.data_folder = "/data";
        options.store_id = store;
        return *system.create_webview(*window, std::move(options));
    }

    // Needs a profile that can be had; a test that expects a refusal asks browser_extensions()
    // itself and checks the result.
    std::shared_ptr<ExtensionProfile> profile(WebView& v) { return *system.browser_extensions()->profile(v); }

    std::vector<ProfileExtension> listed(ExtensionProfile& p)
    {
        std::optional<PlatformResult<std::vector<ProfileExtension>>> answer;
        EXPECT_TRUE(p.list([&](auto r) { answer = std::move(r); }));
        EXPECT_FALSE(answer.has_value()) << "completions come later, on the main loop";
        system.sim_loop().run_pending();
        return answer && *answer ? **answer : std::vector<ProfileExtension>{};
    }

    SimSystem system{UserFolders{"/c", "/d", "/k", "/l"}};
    std::shared_ptr<Window> window;
    std::filesystem::path folder;
};

TEST(SimExtensions, ProfilesAreKeptPerStoreAndIdsFollowTheFolder)
{
    ExtensionsFixture f;
    StoreId a{1};
    StoreId b{2};
    auto pa = f.profile(*f.view("svc-a", a));
    auto pb = f.profile(*f.view("svc-b", b));
    std::optional<PlatformResult<std::string>> added_a, added_b, again;
    ASSERT_TRUE(pa->add(f.folder / "one", [&](auto r) { added_a = r; }));
    ASSERT_TRUE(pb->add(f.folder / "one", [&](auto r) { added_b = r; }));
    f.system.sim_loop().run_pending();
    ASSERT_TRUE(added_a && *added_a);
    EXPECT_EQ(**added_a, SimExtensions::id_of_folder(f.folder / "one"));
    EXPECT_EQ(**added_b, **added_a) << "the same folder has the same id everywhere";
    EXPECT_NE(SimExtensions::id_of_folder(f.folder / "two"), **added_a);
    EXPECT_EQ((**added_a).size(), 32U);

    // A second view of the same store sees the same profile, even once the first is gone.
    auto again_view = f.view("popup", a);
    EXPECT_EQ(f.listed(*f.profile(*again_view)), (std::vector<ProfileExtension>{{**added_a, true}}));
    EXPECT_TRUE(f.listed(*f.profile(*f.view("svc-c", StoreId{3}))).empty());

    std::optional<PlatformResult<void>> removed;
    // Both profiles hold the same id, so this shows that a removal touches its own store only.
    ASSERT_TRUE(pb->remove(**added_b, [&](auto r) { removed = r; }));
    f.system.sim_loop().run_pending();
    EXPECT_TRUE(removed && *removed);
    EXPECT_TRUE(f.listed(*pb).empty());
    EXPECT_EQ(f.listed(*pa).size(), 1U);
    // Stores 1, 2 and 3: the popup view shares store 1, and asking for store 3 was enough to make
    // its profile.
    EXPECT_EQ(f.system.sim_extensions().profiles().size(), 3U);
}

TEST(SimExtensions, FailuresAsSet)
{
    struct Case {
        SimExtensionFailure failure;
        bool profile_fails;
        bool list_fails_at_once;
        bool add_fails;
        bool remove_fails;
        bool enable_fails;
    };
    const std::vector<Case> cases = {
        {SimExtensionFailure::too_old, true, false, false, false, false},
        {SimExtensionFailure::list, false, true, false, false, false},
        {SimExtensionFailure::add, false, false, true, false, false},
        {SimExtensionFailure::remove, false, false, false, true, false},
        {SimExtensionFailure::enable, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        ExtensionsFixture f;
        auto v = f.view("svc-a", StoreId{1});
        // The key comes from the view itself, so the entry lands in the profile asked for below.
        f.system.sim_extensions().put(f.system.sim_webview("svc-a")->store_key(), "svc-a", {{"x", false, "/x"}});
        f.system.sim_extensions().set_failure(c.failure);
        auto p = f.system.browser_extensions()->profile(*v);
        EXPECT_EQ(!p, c.profile_fails);
        if (!p) {
            EXPECT_EQ(p.error(), SIM_EXTENSIONS_TOO_OLD);
            continue;
        }
        EXPECT_EQ(!(*p)->list([](auto) {}), c.list_fails_at_once);
        // Filled in the order the loop runs the completions: add, remove, enable. With `add` set
        // it ends as true, false, true, since the removal has taken "x" away; with `remove` set it
        // ends as false, true, false.
        std::vector<bool> failed;
        (void)(*p)->add(f.folder / "two", [&](auto r) { failed.push_back(!r); });
        (void)(*p)->remove("x", [&](auto r) { failed.push_back(!r); });
        (void)(*p)->enable("x", [&](auto r) { failed.push_back(!r); });
        f.system.sim_loop().run_pending();
        ASSERT_EQ(failed.size(), 3U);
        EXPECT_EQ(failed[0], c.add_fails);
        EXPECT_EQ(failed[1], c.remove_fails);
        // A removed one can no longer be turned on.
        EXPECT_EQ(failed[2], c.enable_fails || !c.remove_fails);
    }
}

TEST(SimExtensions, WithoutTheFeatureEveryProfileIsTooOldAndTheCallsAreRecorded)
{
    ExtensionsFixture f;
    auto v = f.view("svc-a", StoreId{1});
    f.system.web_engine().set_feature(WebViewFeature::browser_extensions, false);
    EXPECT_FALSE(f.system.browser_extensions()->supported());
    EXPECT_FALSE(f.system.browser_extensions()->profile(*v));
    f.system.web_engine().set_feature(WebViewFeature::browser_extensions, true);
    auto p = f.profile(*v);
    (void)p->add(f.folder / "nowhere", [](auto r) { EXPECT_FALSE(r); });
    f.system.sim_loop().run_pending();
    // The refused profile call is recorded as well, and so is the add that fails; supported()
    // leaves no entry.
    EXPECT_EQ(f.system.sim_extensions().calls(),
              (std::vector<SimExtensions::Call>{{"profile", "svc-a", ""}, {"profile", "svc-a", ""},
                                                {"add", "svc-a", (f.folder / "nowhere").string()}}));
}

} // namespace
} // namespace ombrix::platform::sim
