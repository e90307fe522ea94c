/*
 * Starts a Python script as a child process joined by two pipes and learns from its first output
 * line where it listens. The constructor blocks until that JSON line arrives, so port and ca are
 * set once it returns. Tests then put files under root and fetch them through url().
 */
#pragma once

// For tests and benchmarks only: testdata/feed_server.py run as a release feed on 127.0.0.1 over HTTPS with
// a certificate authority made for the run (OMBRIX_FEED_SERVER names the script).

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ombrix::updater::testing {

namespace fs = std::filesystem;

inline void put_file(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The open is not checked: a missing file reads as an empty string.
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
        // The child must not keep the parent's ends. A copy of to_child[1] left open there would
        // stop its standard input from ever reaching end of file.
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        // Named strings, because argv needs writable pointers that stay valid until the spawn call
        // returns.
        std::string script = OMBRIX_FEED_SERVER;
        std::string root_text = root.string();
        std::string certs = (folder / "certs").string();
        std::vector<char*> argv{const_cast<char*>("python3"), script.data(), root_text.data(), certs.data(), nullptr};
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("python3 could not be started");
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        // With the child's ends closed here, a child that dies gives read_line an end of file
        // instead of a wait without end; the empty line then makes the JSON parse throw.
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
        // Closed after the wait, so the child never writes to a pipe without a reader while it
        // ends.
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
        // An int, so that EOF stays distinct from the byte 0xFF.
        int c;
        while ((c = std::fgetc(m_stdout)) != EOF && c != '\n')
            line += static_cast<char>(c);
        return line;
    }

    pid_t m_pid = 0;
    int m_stdin = -1;
    std::FILE* m_stdout = nullptr;
};

} // namespace ombrix::updater::testing
