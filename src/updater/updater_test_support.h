/*
 * Builds an application in a temporary folder, with a simulated system, shared state, one window
 * and a local feed server, and collects the events it sends. A test offers a version, which writes
 * a signed package and its manifest under the server's root, then runs updater code and looks at
 * the slot, the file and the events. The slot and the flags belong to the process, not to the
 * fixture, so they are reset at both ends of its life, and two fixtures must not be alive at once.
 */
#pragma once

// For the updater's tests only: the feed server of test_feed_server.h, and the
// application on the simulated platform with a chrome view whose events are recorded.

#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/save_requests.h"
#include "updater/feed_config.h"
#include "updater/staged_update.h"
#include "updater/test_feed_server.h"
#include "updater/test_signer.h"
#include "updater/update_records.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace ombrix::updater::testing {

namespace fs = std::filesystem;

inline fs::path fresh_folder(std::string_view name)
{
    // The process id keeps test programs that run side by side apart. The same name used twice in
    // one process gives the same path, so what an earlier fixture left is removed first.
    auto folder = fs::temp_directory_path() / fmt::format("ombrix-updater-{}-{}-{}", name, ::getpid(),
                                                          ::testing::UnitTest::GetInstance()->random_seed());
    std::error_code ec;
    fs::remove_all(folder, ec);
    // Unlike the removal above, this throws on failure, so no test starts without its folder.
    fs::create_directories(folder);
    return folder;
}

struct Emitted {
    std::string event;
    std::string payload;
    // Lets a test compare a whole list of events, order included.
    bool operator==(const Emitted&) const = default;
};

// The application with its state, a local-data folder for update.bin, a chrome view, and a feed on the
// local server signed by a key of this run.
class UpdaterFixture {
public:
    explicit UpdaterFixture(std::string_view name)
        : folder(fresh_folder(name)), server(folder),
          system(std::unexpected(std::string("no home folder in tests")), {"ombrix"}), app(system)
    {
        fs::create_directories(folder / "config");
        SharedSetup setup;
        setup.started = system.clock().monotonic();
        // The quit preparation of an install saves the state and the icon cache beside it.
        setup.state_path = folder / "config" / "state.json";
        shared = std::make_shared<Shared>(std::move(setup));
        shared->set_save_channel(saves);
        app.register_shared(shared);
        system.set_emit_observer([this](const std::string&, std::string_view event, std::string_view payload) {
            // Events can come from an install's own thread while the test reads the list.
            std::lock_guard lock(m_mutex);
            m_emitted.push_back({std::string(event), std::string(payload)});
        });
        auto window = system.create_window({.label = "main", .title = "Ombrix"});
        EXPECT_TRUE(window.has_value());
        if (window) {
            platform::WebViewOptions options;
            options.label = "chrome";
            options.url = "ombrix://localhost/index.html";
            EXPECT_TRUE(system.create_webview(**window, std::move(options)).has_value());
        }
        fs::create_directories(folder / "data");
        app.config_folder = folder / "config";
        app.local_data_folder = folder / "data";
        set_updater_folder(app, folder / "data");
        // An earlier test may have left an update or a flag behind, and a set flag would make the
        // next install refuse.
        reset_records();
        use_feed("manifest.json");
    }

    ~UpdaterFixture()
    {
        reset_records();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Each call builds the whole configuration anew, so a backup key from an earlier call doesn't
    // stay unless it is passed again.
    void use_feed(std::string_view manifest_path, std::string backup = {}, bool insecure = false)
    {
        FeedConfig config;
        config.endpoints = {server.url(manifest_path)};
        config.pubkey = key.public_key();
        config.backup_pubkey = std::move(backup);
        config.insecure_transport = insecure;
        config.ca_file = server.ca;
        config.loopback_only = true;
        replace_feed_config(std::move(config));
    }

    // Offers `version` with the package at `package_path`, signed by `signer` for `signed_for`.
    void offer(std::string_view version, std::string_view bytes, const TestKey& signer, std::string_view signed_for,
               std::string_view package_path = "pkg.bin", std::string target = "windows-x86_64")
    {
        put_file(server.root / std::string(package_path), bytes);
        // The manifest's version and the version in the signature are given separately, so a test
        // can offer 0.3.0 with a signature made for 0.2.0.
        nlohmann::json manifest = {{"version", version},
                                   {"platforms",
                                    {{target,
                                      {{"url", server.url(package_path)},
                                       {"signature", signer.sign(bytes, fmt::format("ombrix {}", signed_for))}}}}}};
        // The name is fixed, so a later offer replaces an earlier one.
        put_file(server.root / "manifest.json", manifest.dump());
    }
    void offer(std::string_view version, std::string_view bytes)
    {
        // The plain case: the fixture's own key, which the feed trusts, and a signature for the
        // same version as the manifest's.
        offer(version, bytes, key, version);
    }

    fs::path update_bin() const { return folder / "data" / "update.bin"; }

    std::optional<std::string> staged()
    {
        std::lock_guard lock(update_slot().mutex);
        if (!update_slot().update)
            return std::nullopt;
        // The version is copied before the lock is released, so the caller holds a snapshot.
        return update_slot().update->version;
    }

    // After the main loop's jobs, which deliver events sent from other threads.
    std::vector<Emitted> emitted()
    {
        // Must come before the lock: the observer takes the same mutex when a job sends an event,
        // and would block for good.
        system.sim_loop().run_pending();
        std::lock_guard lock(m_mutex);
        return m_emitted;
    }
    void forget_emitted()
    {
        // Waiting events are delivered first so that they are dropped too, and don't turn up in
        // the next list.
        system.sim_loop().run_pending();
        std::lock_guard lock(m_mutex);
        m_emitted.clear();
    }

    // Clears the record in the slot but leaves update.bin on disk. It is static, as it touches
    // nothing of the fixture.
    static void reset_records()
    {
        {
            // The lock covers the slot alone and is released before the other records are set, so
            // no two locks are held at once.
            std::lock_guard lock(update_slot().mutex);
            update_slot().update.reset();
        }
        set_check_status({});
        set_held_version(std::nullopt);
        update_installing().store(false);
        on_quit_install().store(false);
        check_running().store(false);
    }

    // Members are built in this order: the server needs the folder, and the application needs the
    // system.
    fs::path folder;
    FeedServer server;
    TestKey key;
    platform::sim::SimSystem system;
    App app;
    std::shared_ptr<Shared> shared;
    // Made before the constructor's body runs, which hands it to the shared state.
    std::shared_ptr<SaveRequestQueue> saves = std::make_shared<SaveRequestQueue>();

private:
    std::mutex m_mutex;
    std::vector<Emitted> m_emitted;
};

} // namespace ombrix::updater::testing
