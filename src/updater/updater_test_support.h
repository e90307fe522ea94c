#pragma once

// For the updater's tests only: a release feed on 127.0.0.1 over HTTPS (testdata/feed_server.py), and the
// application on the simulated platform with a chrome view whose events are recorded.

#include "platform/sim/sim_system.h"
#include "shell/app.h"
#include "shell/neighbours.h"
#include "shell/shared.h"
#include "state/save_requests.h"
#include "updater/feed_config.h"
#include "updater/test_signer.h"
#include "updater/update_records.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace ombrix::updater::testing {

namespace fs = std::filesystem;

inline fs::path fresh_folder(std::string_view name)
{
    auto folder = fs::temp_directory_path() / fmt::format("ombrix-updater-{}-{}-{}", name, ::getpid(),
                                                          ::testing::UnitTest::GetInstance()->random_seed());
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    return folder;
}

inline void put_file(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The server runs until this goes: its standard input closes and it is waited for.
class FeedServer {
public:
    explicit FeedServer(const fs::path& folder) : root(folder / "root")
    {
        fs::create_directories(root);
        int to_child[2];
        int from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0)
            throw std::runtime_error("no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::string script = OMBRIX_FEED_SERVER;
        std::string root_text = root.string();
        std::string certs = (folder / "certs").string();
        std::vector<char*> argv{const_cast<char*>("python3"), script.data(), root_text.data(), certs.data(), nullptr};
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("python3 could not be started");
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        m_stdin = to_child[1];
        m_stdout = ::fdopen(from_child[0], "r");
        auto first = nlohmann::json::parse(read_line());
        port = first.at("port").get<int>();
        ca = first.at("ca").get<std::string>();
    }

    ~FeedServer()
    {
        ::close(m_stdin);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        std::fclose(m_stdout);
    }

    std::string url(std::string_view path) const { return fmt::format("https://127.0.0.1:{}/{}", port, path); }

    fs::path root;
    int port = 0;
    fs::path ca;

private:
    std::string read_line()
    {
        std::string line;
        int c;
        while ((c = std::fgetc(m_stdout)) != EOF && c != '\n')
            line += static_cast<char>(c);
        return line;
    }

    pid_t m_pid = 0;
    int m_stdin = -1;
    std::FILE* m_stdout = nullptr;
};

struct Emitted {
    std::string event;
    std::string payload;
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
        SharedSetup setup;
        setup.started = system.clock().monotonic();
        shared = std::make_shared<Shared>(std::move(setup));
        shared->set_save_channel(saves);
        app.register_shared(shared);
        system.set_emit_observer([this](const std::string&, std::string_view event, std::string_view payload) {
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
        set_updater_folder(app, folder / "data");
        reset_records();
        use_feed("manifest.json");
    }

    ~UpdaterFixture()
    {
        reset_records();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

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
        nlohmann::json manifest = {{"version", version},
                                   {"platforms",
                                    {{target,
                                      {{"url", server.url(package_path)},
                                       {"signature", signer.sign(bytes, fmt::format("ombrix {}", signed_for))}}}}}};
        put_file(server.root / "manifest.json", manifest.dump());
    }
    void offer(std::string_view version, std::string_view bytes)
    {
        offer(version, bytes, key, version);
    }

    fs::path update_bin() const { return folder / "data" / "update.bin"; }

    std::optional<std::string> staged()
    {
        std::lock_guard lock(update_slot().mutex);
        if (!update_slot().update)
            return std::nullopt;
        return update_slot().update->version;
    }

    // After the main loop's jobs, which deliver events sent from other threads.
    std::vector<Emitted> emitted()
    {
        system.sim_loop().run_pending();
        std::lock_guard lock(m_mutex);
        return m_emitted;
    }
    void forget_emitted()
    {
        system.sim_loop().run_pending();
        std::lock_guard lock(m_mutex);
        m_emitted.clear();
    }

    static void reset_records()
    {
        {
            std::lock_guard lock(update_slot().mutex);
            update_slot().update.reset();
        }
        set_check_status({});
        set_held_version(std::nullopt);
        update_installing().store(false);
        on_quit_install().store(false);
        check_running().store(false);
    }

    fs::path folder;
    FeedServer server;
    TestKey key;
    platform::sim::SimSystem system;
    App app;
    std::shared_ptr<Shared> shared;
    std::shared_ptr<SaveRequestQueue> saves = std::make_shared<SaveRequestQueue>();

private:
    std::mutex m_mutex;
    std::vector<Emitted> m_emitted;
};

} // namespace ombrix::updater::testing
