#include "services/remove_service.h"

#include "services/data_stores.h"
#include "services/data_test_support.h"
#include "services/wake.h"
#include "shell/quit_preparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DataFixture;

AppState two_in_a_workspace()
{
    AppState state = testing::state_with_services({"a", "b"});
    state.services[0].key = "1";
    Workspace w;
    w.id = "w";
    w.name = "Work";
    w.order = {"b", "a"};
    Workspace v = w;
    v.id = "v";
    v.order = {"a"};
    state.workspaces = {w, v};
    return state;
}

class RemoveService : public DataFixture {
protected:
    RemoveService() : DataFixture(two_in_a_workspace())
    {
        steps.push_keys_to_pages = [this](App&) { note("keys"); };
        steps.forget_service_notifications = [this](App&, const std::string& id) { note("notifications " + id); };
        steps.discard_waiting_downloads = [this](App&, const std::string& id) { note("save-as " + id); };
        steps.forget_service_downloads = [this](App&, const std::string& id) { note("downloads " + id); };
        steps.delete_notify_icon = [this](App&, const std::string& id) { note("icon " + id); };
    }
    void note(std::string step)
    {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(step));
    }
    void remove(const std::string& id)
    {
        run_void([&] { remove_service_task(f.app, id, steps); });
    }
    void open(const std::string& id)
    {
        auto opened = run([&] { return open_service(f.app, id, true); });
        ASSERT_TRUE(opened.has_value()) << opened.error();
    }

    // The key maps the page of "b" was given: how many before the held removal of "a" (which has a key) was
    // committed, and all of them after.
    std::pair<std::size_t, std::vector<std::string>> key_maps_around_commit(bool at_quit)
    {
        open("b");
        auto page = f.system.sim_webview("svc-b");
        EXPECT_TRUE(page);
        auto key_maps = [&] {
            std::vector<std::string> found;
            for (const auto& m : page->page_messages())
                if (m.find("__ombrixKeysOff") != std::string::npos)
                    found.push_back(m);
            return found;
        };
        auto before = key_maps().size();
        {
            auto guard = f.shared->lock();
            f.shared->held_removals = {"a"};
        }
        run_void([&] { commit_pending_removals(f.app, at_quit); });
        drive({}, 0ms, [] { return background_threads_running() == 0; });
        EXPECT_EQ(find_service(state().services, "a"), nullptr);
        return {before, key_maps()};
    }

    RemovalSteps steps;
    std::mutex mutex;
    std::vector<std::string> seen;
};

TEST_F(RemoveService, TheActiveServiceLeavesEverythingTheProgramKeeps)
{
    open("a");
    write_file(sessions() / "a" / "EBWebView" / "Default" / "Cookies");
    {
        auto guard = f.shared->lock();
        f.shared->held_removals = {"a", "b", "a"};
        f.shared->memory_slept = {"a"};
        f.shared->memory_deferred = {"a", "b"};
    }
    saves->take_all();

    remove("a");

    AppState now = state();
    EXPECT_EQ(now.active_service, std::nullopt);
    EXPECT_EQ(now.services.size(), 1U);
    EXPECT_EQ(now.workspaces[0].order, std::vector<std::string>{"b"});
    EXPECT_EQ(now.workspaces[1].order, std::vector<std::string>{});
    EXPECT_EQ(now.pending_deletes, std::vector<std::string>{"a"}) << "the next start confirms the deletion";
    EXPECT_GE(saves->take_all(), 1U);
    {
        auto guard = f.shared->lock();
        EXPECT_EQ(f.shared->held_removals, std::vector<std::string>{"b"}) << "both holds of it go";
        EXPECT_EQ(f.shared->memory_slept, std::vector<std::string>{});
        EXPECT_EQ(f.shared->memory_deferred, std::vector<std::string>{"b"});
        EXPECT_FALSE(f.shared->runtimes.contains("a"));
        EXPECT_FALSE(f.shared->page_addresses.contains("svc-a"));
    }
    EXPECT_EQ(f.system.webview("svc-a"), nullptr);
    EXPECT_FALSE(exists(sessions() / "a"));
    EXPECT_EQ(seen, (std::vector<std::string>{"keys", "notifications a", "save-as a", "downloads a", "icon a"}));
}

TEST_F(RemoveService, WhatTheStepsOfOtherAreasAreAskedFor)
{
    struct Case {
        std::string id;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        // no shortcut key: the pages keep their key map
        {"b", {"notifications b", "save-as b", "downloads b", "icon b"}},
        // nothing to remove: only what cannot hurt
        {"nobody", {"save-as nobody", "downloads nobody", "icon nobody"}},
    };
    for (const auto& c : cases) {
        seen.clear();
        auto removals = store_removals();
        remove(c.id);
        EXPECT_EQ(seen, c.steps) << c.id;
        EXPECT_EQ(store_removals() - removals, c.id == "nobody" ? 0U : 1U) << c.id;
    }
    EXPECT_EQ(state().pending_deletes, std::vector<std::string>{"b"});
}

TEST_F(RemoveService, ABuildInProgressIsWaitedForAtMostFiveSeconds)
{
    struct Case {
        std::string id;
        // When the build ends; none: it outlasts the wait.
        std::optional<std::chrono::milliseconds> ends;
        std::chrono::milliseconds at_least;
        std::chrono::milliseconds below;
    };
    const std::vector<Case> cases = {
        {"a", 1200ms, 1200ms, 1500ms},
        {"b", std::nullopt, 5000ms, 5500ms},
    };
    for (const auto& c : cases) {
        {
            auto guard = f.shared->lock();
            f.shared->building.insert(c.id);
        }
        if (c.ends) {
            ASSERT_TRUE(start_background_thread("test", [this, c] {
                f.app.clock().sleep_for(*c.ends);
                auto guard = f.shared->lock();
                f.shared->building.erase(c.id);
            }));
        }
        auto started = f.system.clock().monotonic();
        auto removals = store_removals();
        platform::Clock::Instant removed_at{};
        run_void([&] {
            remove_service_task(f.app, c.id, steps);
            removed_at = f.system.clock().monotonic();
        });
        EXPECT_GE(removed_at - started, c.at_least) << c.id;
        EXPECT_LT(removed_at - started, c.below) << c.id;
        EXPECT_EQ(store_removals(), removals + 1) << c.id << ": the deletion goes on regardless";
        auto guard = f.shared->lock();
        f.shared->building.erase(c.id);
    }
}

TEST_F(RemoveService, AStoreStillOpenIsRetriedOnAThreadOfItsOwn)
{
    fs::create_directories(profile("a"));
    remove("a");
    auto first = store_removals();
    EXPECT_EQ(first, 1U);
    drive({}, 5s);
    EXPECT_GE(store_removals(), first + 2) << "tried again every 2 s";
    fs::remove_all(profile("a"));
    drive({}, 0ms, [] { return background_threads_running() == 0; });
    EXPECT_EQ(background_threads_running(), 0);
}

TEST_F(RemoveService, TheQuitCommitsAHeldRemovalAndLeavesItsDataToTheNextStart)
{
    open("a");
    write_file(sessions() / "a" / "Cookies");
    {
        auto guard = f.shared->lock();
        f.shared->held_removals = {"a"};
    }
    auto removals = store_removals();
    commit_pending_removals(f.app, true);
    AppState now = state();
    EXPECT_EQ(find_service(now.services, "a"), nullptr);
    EXPECT_EQ(now.active_service, std::nullopt);
    EXPECT_EQ(now.pending_deletes, std::vector<std::string>{"a"});
    EXPECT_EQ(now.workspaces[1].order, std::vector<std::string>{});
    EXPECT_TRUE(exists(sessions() / "a" / "Cookies"));
    EXPECT_EQ(store_removals(), removals);
}

TEST_F(RemoveService, TheProgramsOwnStepsDeleteTheIconFileOfTheServiceAlone)
{
    f.app.cache_folder = root / "cache";
    const fs::path icons = root / "cache" / "notify-icons";
    struct Case {
        std::string id;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {"nobody", {"a.png", "b.png"}},
        {"b", {"a.png"}},
        {"a", {}},
    };
    write_file(icons / "a.png", "\x89PNG");
    write_file(icons / "b.png", "\x89PNG");
    for (const auto& c : cases) {
        run_void([&] { remove_service_task(f.app, c.id, removal_steps()); });
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(icons))
            left.push_back(entry.path().filename().string());
        std::ranges::sort(left);
        EXPECT_EQ(left, c.left) << c.id;
    }
}

TEST_F(RemoveService, ARemovalCommittedWhileRunningGivesThePagesTheKeyMapAgain)
{
    auto [before, after] = key_maps_around_commit(false);
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().find("service:a"), std::string::npos) << after.back();
}

// The quit may not happen after all (an update that fails to install): the pages must not keep the key.
TEST_F(RemoveService, ARemovalCommittedAtQuitGivesThePagesTheKeyMapAgain)
{
    auto [before, after] = key_maps_around_commit(true);
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().find("service:a"), std::string::npos) << after.back();
}

} // namespace
} // namespace ombrix
