/*
 * Runs the deletions and measurements against real folders and a simulated engine. A removal is
 * made to fail in three ways: a live view makes the engine refuse, a held removal leaves it
 * unanswered, and a store folder made by hand stays although the engine reports success. The tests
 * then compare the folders, the pending list, the log and the number of removals asked for. Retry
 * loops are watched by running them on a thread while the test drives time forward.
 */
#include "services/data_stores.h"

#include "services/data_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace ombrix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::DataFixture;

// `p` is the private service between two plain ones. An id not in the list, such as `gone`, plays
// a service that was removed.
AppState private_and_plain()
{
    AppState state = testing::state_with_services({"a", "p", "b"});
    state.services[1].is_private = true;
    return state;
}

class DataStores : public DataFixture {
protected:
    DataStores() : DataFixture(private_and_plain()) {}
};

// --- the start-up clean-up

TEST_F(DataStores, StartUpDeletesWhatIsGoneAndKeepsWhatIsStillOpen)
{
    set([](AppState& s) { s.pending_deletes = {"gone", "held"}; });
    // The simulated engine says yes but leaves this folder, so profile_gone fails and the entry
    // has to stay pending.
    fs::create_directories(profile("held"));
    write_file(sessions() / "gone" / "EBWebView" / "Default" / "Cookies");
    // Counted before and after, so that the check rests on the one line this run adds and not on
    // what the log already held.
    auto before = log_lines_with("session of held not deleted yet (its profile is still open); retrying next launch");

    run_void([&] { delete_pending_sessions(f.app, {"gone", "held"}, {}); });

    EXPECT_EQ(state().pending_deletes, std::vector<std::string>{"held"});
    EXPECT_GE(saves->take_all(), 1U) << "the shorter list is saved";
    EXPECT_FALSE(exists(sessions() / "gone"));
    EXPECT_TRUE(exists(profile("held")));
    EXPECT_EQ(log_lines_with("session of held not deleted yet (its profile is still open); retrying next launch"),
              before + 1);
}

TEST_F(DataStores, StartUpNeverBuildsAPathFromABadId)
{
    // What "sessions/.." and "sessions/../x" would name.
    write_file(root / "canary");
    write_file(root / "x" / "canary");
    set([](AppState& s) { s.pending_deletes = {"..", "../x"}; });

    run_void([&] { delete_pending_sessions(f.app, {"..", "../x"}, {".."}); });

    EXPECT_TRUE(exists(root / "canary"));
    EXPECT_TRUE(exists(root / "x" / "canary"));
    // The id is refused at the top of remove_data_store, before the engine is asked or a folder is
    // looked at.
    EXPECT_EQ(store_removals(), 0U);
    EXPECT_EQ(state().pending_deletes, (std::vector<std::string>{"..", "../x"})) << "a failure keeps the entry";
    EXPECT_GE(log_lines_with("session of ../x not deleted yet (bad service id ../x); retrying next launch"), 1U);
    EXPECT_GE(log_lines_with("old session of .. not deleted yet (bad service id ..); retrying next launch"), 1U);
}

TEST_F(DataStores, StartUpDeletesThePrivateServicesOldSessionsButNotTheirPrivateFolders)
{
    write_file(sessions() / "p" / "EBWebView" / "Default" / "Cookies");
    // The same service has both folders. Only the one under `sessions` is a leftover; the other is
    // in use while the service is private.
    write_file(private_sessions() / "p" / "Cookies");

    run_void([&] { delete_pending_sessions(f.app, {}, {"p"}); });

    EXPECT_FALSE(exists(sessions() / "p"));
    EXPECT_TRUE(exists(private_sessions() / "p" / "Cookies"));
}

TEST_F(DataStores, StartUpSweepsTheOldFoldersOfServicesOnly)
{
    struct Case {
        std::string name;
        bool stays;
    };
    // The sweep goes by the form of the name, not by the list of services: `gone-1` belongs to
    // none and still goes. `..old` without its suffix is `.`, which is no valid id.
    const std::vector<Case> cases = {
        {"a.old", false},      // a rename that was cut short
        {"gone-1.old", false}, // of a service removed since
        {"a", true},           // a service's own folder
        {"Notes.old", true},   // not named after a service
        {"..old", true},
    };
    for (const auto& c : cases)
        write_file(sessions() / c.name / "file");

    // Both lists are empty, so whatever disappears was taken by the sweep.
    run_void([&] { delete_pending_sessions(f.app, {}, {}); });

    for (const auto& c : cases)
        EXPECT_EQ(exists(sessions() / c.name), c.stays) << c.name;
}

// --- one store

TEST_F(DataStores, RemovingAStoreNeverFollowsALinkOutOfOurFolders)
{
    // Placed beside the root and not in it, as a link out of the app's folders would lead; the
    // test therefore has to delete it itself at the end.
    fs::path outside = root.parent_path() / (root.filename().string() + "-outside");
    write_file(outside / "keep");
    write_file(sessions() / "gone" / "EBWebView" / "Default" / "Cookies");
    fs::create_directory_symlink(outside, sessions() / "gone" / "link");
    fs::create_directories(private_sessions());
    // Here the private folder is itself the link, while the one above lies inside a folder: the
    // removal must handle both.
    fs::create_directory_symlink(outside, private_sessions() / "gone");

    auto removed = run([&] { return remove_data_store(f.app, "gone"); });

    EXPECT_EQ(removed, (std::expected<void, std::string>{}));
    EXPECT_FALSE(exists(sessions() / "gone"));
    EXPECT_FALSE(exists(private_sessions() / "gone"));
    EXPECT_TRUE(exists(outside / "keep"));
    fs::remove_all(outside);
}

TEST_F(DataStores, RemovingAStoreKeepsThePrivateFolderOfAServiceThatIsStillPrivate)
{
    struct Case {
        std::string id;
        bool private_folder_stays;
    };
    // `a` exists but is not private, `gone` does not exist. In both cases still_private says no,
    // so the private folder is a leftover and goes as well.
    for (const Case& c : {Case{"p", true}, Case{"a", false}, Case{"gone", false}}) {
        write_file(private_sessions() / c.id / "Cookies");
        write_file(sessions() / c.id / "Cookies");
        auto removed = run([&] { return remove_data_store(f.app, c.id); });
        EXPECT_TRUE(removed.has_value()) << c.id;
        EXPECT_FALSE(exists(sessions() / c.id)) << c.id;
        EXPECT_EQ(exists(private_sessions() / c.id), c.private_folder_stays) << c.id;
    }
}

TEST_F(DataStores, AStoreStillInUseIsAFailure)
{
    // A live view on the store: the engine refuses.
    auto window = f.system.window("main");
    ASSERT_TRUE(window);
    platform::WebViewOptions options{.label = "svc-a", .url = "https://a.example.com/"};
    options.data_folder = root;
    options.store_id = store_uuid("a");
    ASSERT_TRUE(f.system.create_webview(*window, options));
    auto in_use = run([&] { return remove_data_store(f.app, "a"); });
    ASSERT_FALSE(in_use.has_value());
    // The engine's own text comes back unchanged, so that the caller can log the actual reason.
    EXPECT_EQ(in_use.error(), "the store is in use by a web view");

    // The engine says yes but the folder stays: still open.
    (void)f.system.webview("svc-a")->close();
    // With the view closed the engine no longer refuses, and the folder made here is what turns
    // its yes into a failure.
    fs::create_directories(profile("a"));
    auto left = run([&] { return remove_data_store(f.app, "a"); });
    EXPECT_EQ(left, (std::expected<void, std::string>{std::unexpect, std::string(PROFILE_STILL_OPEN)}));

    EXPECT_EQ(run([&] { return remove_data_store(f.app, "con"); }),
              (std::expected<void, std::string>{std::unexpect, "bad service id con"}));
}

TEST_F(DataStores, AnUnansweredRemovalFailsAtItsDeadline)
{
    f.system.web_engine().hold(platform::sim::SimHeld::store_removal);
    // Time is read from the system's clock, so the deadline of 30 s can be checked as a
    // difference.
    auto started = f.system.clock().monotonic();
    auto removed = run([&] { return remove_data_store(f.app, "gone"); });
    EXPECT_FALSE(removed.has_value());
    EXPECT_GE(f.system.clock().monotonic() - started, STORE_REMOVAL_DEADLINE);
    // Released after the caller has given up: an answer arriving now still finds its target, since
    // the callback shares ownership of it.
    f.system.web_engine().release(platform::sim::SimHeld::store_removal);
}

// --- leaving and entering private

TEST_F(DataStores, ResettingDeletesTheOwnFolderAndTheStore)
{
    write_file(sessions() / "p" / "EBWebView" / "Default" / "Cookies");
    // A leftover with a file in it would make the rename of `p` fail, so this also checks that
    // reset_data_store clears it first.
    write_file(sessions() / "p.old" / "left-over");
    write_file(private_sessions() / "p" / "Cookies");

    auto reset = run([&] { return reset_data_store(f.app, "p"); });

    EXPECT_EQ(reset, (std::expected<void, std::string>{}));
    EXPECT_FALSE(exists(sessions() / "p"));
    EXPECT_FALSE(exists(sessions() / "p.old"));
    EXPECT_TRUE(exists(private_sessions() / "p" / "Cookies")) << "the next start deletes it";
    // Exactly one: the attempts in reset_data_store repeat the rename, not the request to the
    // engine.
    EXPECT_EQ(store_removals(), 1U);
}

TEST_F(DataStores, ResettingWhileTheOldStoreIsOpenIsRefused)
{
    // There is no own folder, so the rename loop ends at once and the store's folder alone causes
    // the refusal. The caller gets the general text and not PROFILE_STILL_OPEN.
    fs::create_directories(profile("p"));
    auto reset = run([&] { return reset_data_store(f.app, "p"); });
    EXPECT_EQ(reset, (std::expected<void, std::string>{std::unexpect, std::string(OLD_SESSION_STILL_CLOSING)}));
}

TEST_F(DataStores, TheOldSessionOfAServiceMadePrivateGoesWhileItStaysPrivate)
{
    struct Case {
        std::string id;
        bool deleted;
    };
    // "p" is private; "a" is not (it was made non-private again meanwhile): its folder is its data now.
    for (const Case& c : {Case{"p", true}, Case{"a", false}}) {
        write_file(sessions() / c.id / "EBWebView" / "Default" / "Cookies");
        // For `a` the first loop ends at its privacy check, and the second returns under the lock
        // before it renames anything.
        run_void([&] { delete_old_session(f.app, c.id); });
        EXPECT_EQ(exists(sessions() / c.id), !c.deleted) << c.id;
        EXPECT_FALSE(exists(sessions() / (c.id + ".old"))) << c.id;
    }
}

TEST_F(DataStores, TheOldSessionWaitsForItsStoreToClose)
{
    fs::create_directories(profile("p"));
    write_file(sessions() / "p" / "Cookies");
    auto finished = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(start_background_thread("test", [this, finished] {
        delete_old_session(f.app, "p");
        *finished = true;
    }));
    drive({}, 5s);
    EXPECT_FALSE(*finished) << "still trying after 5 s";
    // With pauses of 2 s the attempts fall at about 0, 2 and 4 s; two are enough to show that it
    // repeats.
    EXPECT_GE(store_removals(), 2U);
    // The rename belongs to the second phase, which does not start while the first still has
    // attempts left.
    EXPECT_TRUE(exists(sessions() / "p")) << "the folder waits for the store";
    // Stands for the engine letting go of the store: the next attempt finds the folder gone and
    // moves on to the own folder.
    fs::remove_all(profile("p"));
    drive({}, 0ms, [&] { return finished->load(); });
    EXPECT_FALSE(exists(sessions() / "p"));
    EXPECT_FALSE(exists(sessions() / "p.old"));
}

// --- retries after a removal

TEST_F(DataStores, TheRetryEndsOnceTheStoreIsGoneOrTheServiceIsBack)
{
    fs::create_directories(profile("gone"));
    auto finished = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(start_background_thread("test", [this, finished] {
        retry_remove_data_store(f.app, "gone");
        *finished = true;
    }));
    drive({}, 5s);
    EXPECT_FALSE(*finished);
    // retry_remove_data_store pauses first, so its attempts fall at about 2 and 4 s, both within
    // the 5 s driven above.
    EXPECT_GE(store_removals(), 2U);
    fs::remove_all(profile("gone"));
    drive({}, 0ms, [&] { return finished->load(); });
    EXPECT_TRUE(*finished);

    // A service with the id is back before the first attempt: nothing is deleted.
    write_file(sessions() / "a" / "Cookies");
    // `a` is in the state, so the retry returns after its first pause. An unchanged count shows
    // that the engine was not asked.
    auto tries = store_removals();
    run_void([&] { retry_remove_data_store(f.app, "a"); });
    EXPECT_EQ(store_removals(), tries);
    EXPECT_TRUE(exists(sessions() / "a" / "Cookies"));
}

// --- sizes

TEST_F(DataStores, FolderSizeCountsNoLinkAndStopsPastItsLimit)
{
    constexpr std::uint64_t LIMIT = 64ULL << 20;
    fs::path big = root / "big";
    fs::create_directories(big);
    write_file(big / "huge", "");
    // Setting the size gives a file of 4 GiB without writing its content. Following either link
    // would reach it and return far more than 0.
    fs::resize_file(big / "huge", 1ULL << 32);
    fs::path measured = root / "measured";
    fs::create_directories(measured);
    fs::create_directory_symlink(big, measured / "to-big");
    fs::create_symlink(big / "huge", measured / "to-huge");
    EXPECT_EQ(folder_size(measured, LIMIT), 0U);

    struct Case {
        std::uint64_t top;
        std::uint64_t expected;
    };
    // The small file sits one folder down, so it is reached only after the big one: counted while the total
    // stays at the limit, never once it is past it.
    for (const Case& c : {Case{LIMIT, LIMIT + 10}, Case{LIMIT + 1, LIMIT + 1}}) {
        // With the limit at 67108864: a first file of just that size does not exceed it, so the 10
        // bytes below are added and give 67108874. One byte more, 67108865, and the walk ends
        // before the small file is counted.
        fs::path folder = root / ("sized-" + std::to_string(c.top));
        write_file(folder / "below" / "small", "0123456789");
        write_file(folder / "sparse", "");
        fs::resize_file(folder / "sparse", c.top);
        EXPECT_EQ(folder_size(folder, LIMIT), c.expected) << c.top;
    }
    // A folder that cannot be opened counts as empty, so a service without stored data measures 0
    // and not an error.
    EXPECT_EQ(folder_size(root / "missing", LIMIT), 0U);
}

TEST_F(DataStores, TheSizeOfAServicesData)
{
    // `b` has no folder under `sessions`, so its store in the shared folder is measured; `a` has
    // one, and that is measured in its place.
    write_file(profile("b") / "Cookies", "12345");
    write_file(sessions() / "a" / "EBWebView" / "Default" / "Cookies", "1234567");

    using Size = std::expected<std::optional<std::uint64_t>, std::string>;
    EXPECT_EQ(service_data_size(f.app, "a"), Size(std::optional<std::uint64_t>(7)));
    EXPECT_EQ(service_data_size(f.app, "b"), Size(std::optional<std::uint64_t>(5)));
    // No size at all, which is different from 0: a private service is not measured.
    EXPECT_EQ(service_data_size(f.app, "p"), Size(std::optional<std::uint64_t>()));
    EXPECT_EQ(service_data_size(f.app, "nobody"), Size(std::unexpect, "unknown service"));
    EXPECT_EQ(service_data_size(f.app, "../a"), Size(std::unexpect, "bad service id ../a"));
}

} // namespace
} // namespace ombrix
