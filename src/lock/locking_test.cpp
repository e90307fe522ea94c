/*
 * Runs a lock against simulated web views and counts how often each view is built. Services differ
 * in whether their developer tools were allowed, opened or both, and whether they have a view at
 * all; only the one that meets every condition may be built a second time.
 */
#include "lock/locking.h"

#include "services/data_test_support.h"
#include "services/wake.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ombrix {
namespace {

using namespace std::chrono_literals;

AppState three_services_with_a_password()
{
    AppState state = testing::state_with_services({"a", "b", "c"});
    // No test here checks a password; a value only has to be present, or `lock_now` returns at
    // once.
    state.settings.lock = "salt$digest";
    return state;
}

class LockViews : public testing::DataFixture {
protected:
    LockViews() : DataFixture(three_services_with_a_password())
    {
        auto guard = f.shared->lock();
        // Cleared so that `lock_now` does not take the app for locked already.
        f.shared->locked = false;
    }
    std::size_t builds(const std::string& label)
    {
        auto all = f.system.web_engine().calls_of(label);
        return static_cast<std::size_t>(std::ranges::count_if(all, [](const auto& c) { return c.call == "create"; }));
    }
};

TEST_F(LockViews, AViewThatHadDeveloperToolsOpenIsBuiltAgainAndOthersAreLeftAlone)
{
    for (const char* id : {"a", "b"}) {
        auto opened = run([&] { return open_service(f.app, id, true); });
        ASSERT_TRUE(opened.has_value()) << opened.error();
    }
    drive({}, 1s);
    {
        auto guard = f.shared->lock();
        // a: tools allowed and opened; b: allowed, never opened; c: opened before it went to sleep.
        for (const char* id : {"a", "b", "c"}) {
            auto& r = f.shared->runtime(id);
            r.devtools_allowed = true;
            r.devtools_opened = std::string_view(id) != "b";
        }
    }
    ASSERT_EQ(builds("svc-a"), 1u);
    ASSERT_EQ(builds("svc-b"), 1u);
    run_void([&] { lock_now(f.app, true); });
    // The restart runs on a background thread, so the counts are final only once none is running.
    drive({}, 1s, [] { return background_threads_running() == 0; });
    EXPECT_EQ(builds("svc-a"), 2u);
    EXPECT_EQ(builds("svc-b"), 1u);
    // Never opened here, so a single build would mean that the lock had started it.
    EXPECT_EQ(builds("svc-c"), 0u);
    for (const char* label : {"svc-a", "svc-b"}) {
        auto view = f.system.sim_webview(label);
        ASSERT_TRUE(view) << label;
        EXPECT_FALSE(view->visible()) << label << " stays off the screen while locked";
    }
}

} // namespace
} // namespace ombrix
