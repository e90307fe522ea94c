// Start-up time and memory of the desktop program beside the engine's floor: a bare WebKitGTK window on a tiny
// page of its own, under the same policy and sandbox, with the same host object. The two are started in turn
// (ours, floor, ours, ...), each afresh with empty folders of its own, and both print the same marks (see
// src/platform/gtk/floor/start_marks.h): the view's load finished, its first painted frame, and the first
// answered get_state. After the last mark the process settles and the memory of it and its web processes is
// read. The second benchmark starts them in turn again and times command round trips from the page (see
// src/platform/gtk/floor/round_trips.h). Run it with a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" desktop_bench [--benchmark_filter=StartUp|RoundTrips]
// OMBRIX_BENCH_STARTS sets the number of starts of each (default 9).

#include "paired.h"

#include <glib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// After the chrome is ready: long enough for its first requests to be answered and its page laid out.
constexpr auto SETTLE = std::chrono::seconds(2);
// A start that has not reached every mark by then has failed.
constexpr auto START_LIMIT = std::chrono::seconds(30);
constexpr int DEFAULT_STARTS = 9;

const char* const MARKS[] = {"load-finished", "first-frame", "chrome-ready"};

struct Memory {
    double rss_kib = 0; // summed over the tree, shared pages counted in each process
    double pss_kib = 0; // shared pages split between the processes that map them
    double ui_rss_kib = 0;
};

std::map<int, int> parents()
{
    std::map<int, int> parent_of;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        int pid = std::atoi(entry.path().filename().c_str());
        if (pid <= 0)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        int ppid = 0;
        rest >> state >> ppid;
        parent_of[pid] = ppid;
    }
    return parent_of;
}

std::pair<double, double> rss_pss_kib(int pid)
{
    // The first line names the range rolled up; the others are "Name:  <n> kB".
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    double rss = 0, pss = 0;
    for (std::string line; std::getline(rollup, line);) {
        std::istringstream fields(line);
        std::string key;
        double value = 0;
        if (!(fields >> key >> value))
            continue;
        if (key == "Rss:")
            rss = value;
        else if (key == "Pss:")
            pss = value;
    }
    return {rss, pss};
}

Memory tree_memory(int root)
{
    auto parent_of = parents();
    std::set<int> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (auto [pid, ppid] : parent_of)
            if (tree.contains(ppid) && tree.insert(pid).second)
                grew = true;
    }
    Memory m;
    for (int pid : tree) {
        auto [rss, pss] = rss_pss_kib(pid);
        m.rss_kib += rss;
        m.pss_kib += pss;
        if (pid == root)
            m.ui_rss_kib = rss;
    }
    return m;
}

// Where the program leaves its get_state answer for the floor to answer with the same text.
fs::path answer_file()
{
    static const fs::path path = fs::temp_directory_path() / ("ombrix-bench-answer-" + std::to_string(::getpid()));
    return path;
}

struct Start {
    std::map<std::string, double> mark_ms; // since the process was started
    Memory memory;
    std::vector<std::vector<double>> rounds; // the fields of each "round-trip" line
    bool complete = false;
};

// With `calls`, the start also runs the command round trips and is complete when they are done.
Start start_once(const char* program, int calls = 0, int rounds = 0)
{
    Start result;
    char pattern[] = "/tmp/ombrix-bench-XXXXXX";
    fs::path home = ::mkdtemp(pattern);
    for (auto sub : {"config", "data", "cache", "state", "run"})
        fs::create_directory(home / sub);
    fs::permissions(home / "run", fs::perms::owner_all);
    std::vector<std::string> env_text = {
        "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),   "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),    "NO_AT_BRIDGE=1"};
    if (calls > 0) {
        env_text.push_back("OMBRIX_BENCH_CALLS=" + std::to_string(calls));
        env_text.push_back("OMBRIX_BENCH_ROUNDS=" + std::to_string(rounds));
        env_text.push_back("OMBRIX_BENCH_ANSWER_FILE=" + answer_file().string());
    }
    gchar** env = g_get_environ();
    for (const auto& e : env_text) {
        auto eq = e.find('=');
        env = g_environ_setenv(env, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
    }
    char* argv[] = {const_cast<char*>(program), nullptr};
    GPid pid = 0;
    gint out = -1;
    const gint64 started_us = g_get_real_time();
    bool spawned = g_spawn_async_with_pipes(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid,
                                            nullptr, &out, nullptr, nullptr);
    g_strfreev(env);
    if (!spawned) {
        fs::remove_all(home);
        return result;
    }
    // The marks come as "mark <name> <µs since the epoch>" lines; anything else on standard output is skipped.
    const auto give_up = std::chrono::steady_clock::now() + START_LIMIT;
    std::string line;
    char c = 0;
    bool rounds_done = calls == 0;
    while ((result.mark_ms.size() < std::size(MARKS) || !rounds_done) && std::chrono::steady_clock::now() < give_up &&
           ::read(out, &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        std::istringstream fields(line);
        std::string word, name;
        long long us = 0;
        if (line.starts_with("round-trip ")) {
            std::vector<double> round;
            fields >> word;
            for (double v = 0; fields >> v;)
                round.push_back(v);
            result.rounds.push_back(std::move(round));
        } else if (line == "round-trips-done") {
            rounds_done = true;
        } else if (fields >> word >> name >> us && word == "mark") {
            result.mark_ms[name] = static_cast<double>(us - started_us) / 1000.0;
        }
        line.clear();
    }
    result.complete = result.mark_ms.size() == std::size(MARKS) && rounds_done;
    if (!result.complete)
        std::fprintf(stderr, "desktop_bench: %s stopped after %zu marks and %zu rounds%s\n", program,
                     result.mark_ms.size(), result.rounds.size(), line.empty() ? "" : (", at: " + line).c_str());
    if (result.complete && calls == 0) {
        std::this_thread::sleep_for(SETTLE);
        result.memory = tree_memory(pid);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out);
    g_spawn_close_pid(pid);
    fs::remove_all(home);
    return result;
}

int starts_wanted()
{
    const char* text = std::getenv("OMBRIX_BENCH_STARTS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : DEFAULT_STARTS;
}

// The program and the floor started in turn; one row for each mark and for the memory.
void BM_StartUpBesideFloor(benchmark::State& state)
{
    for (auto _ : state) {
        std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> samples;
        for (int i = 0; i < starts_wanted(); ++i) {
            Start ours = start_once(OMBRIX_BENCH_PROGRAM);
            Start floor = start_once(OMBRIX_WEBKIT_FLOOR);
            if (!ours.complete || !floor.complete) {
                state.SkipWithError(!ours.complete ? "the program did not reach every mark"
                                                   : "the floor did not reach every mark");
                return;
            }
            for (const char* mark : MARKS) {
                samples[mark].first.push_back(ours.mark_ms[mark]);
                samples[mark].second.push_back(floor.mark_ms[mark]);
            }
            samples["memory"].first.push_back(ours.memory.pss_kib / 1024);
            samples["memory"].second.push_back(floor.memory.pss_kib / 1024);
            samples["ui"].first.push_back(ours.memory.ui_rss_kib / 1024);
            samples["ui"].second.push_back(floor.memory.ui_rss_kib / 1024);
        }
        const std::pair<const char*, const char*> rows[] = {
            {"load-finished", "start \u2192 load finished"},
            {"first-frame", "start \u2192 first painted frame"},
            {"chrome-ready", "start \u2192 first answered get_state"},
        };
        for (auto [mark, what] : rows) {
            auto& [o, b] = samples[mark];
            auto row = ombrix::bench::paired_row(what, "bare WebKitGTK window, tiny page", "ms", o, b);
            state.counters[std::string(mark) + "_ratio"] = row.ratio;
            ombrix::bench::keep(row);
        }
        auto memory = ombrix::bench::paired_row("memory (PSS, process and web processes)",
                                                "bare WebKitGTK window, tiny page", "MiB", samples["memory"].first,
                                                samples["memory"].second);
        state.counters["pss_ratio"] = memory.ratio;
        ombrix::bench::keep(memory);
        ombrix::bench::keep(ombrix::bench::paired_row("memory (RSS, the program's own process)",
                                                      "bare WebKitGTK window, tiny page", "MiB", samples["ui"].first,
                                                      samples["ui"].second));
    }
}

BENCHMARK(BM_StartUpBesideFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int CALLS_AT_ONCE = 2000;
constexpr int ROUNDS_A_START = 5;

// 2,000 get_state calls at once from the page, answered by the core, beside the floor's page answering the
// same text by script message. Rounds of the two alternate by start (the program, the floor, ...); the
// program's rounds are split into where their time went.
void BM_CommandRoundTrips(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::vector<double>> ours(5), floor(5);
        for (int i = 0; i < starts_wanted(); ++i) {
            Start o = start_once(OMBRIX_BENCH_PROGRAM, CALLS_AT_ONCE, ROUNDS_A_START);
            Start f = start_once(OMBRIX_WEBKIT_FLOOR, CALLS_AT_ONCE, ROUNDS_A_START);
            if (!o.complete || !f.complete) {
                state.SkipWithError(!o.complete ? "the program did not finish its round trips"
                                                : "the floor did not finish its round trips");
                return;
            }
            for (auto [start, into] : {std::pair{&o, &ours}, std::pair{&f, &floor}})
                for (const auto& round : start->rounds)
                    for (std::size_t k = 0; k < round.size() && k < into->size(); ++k)
                        (*into)[k].push_back(round[k]);
        }
        fs::remove(answer_file());
        const char* const parts[] = {"2,000 get_state at once, chrome \u2192 core \u2192 chrome",
                                     "  of which: until the last call reached the handler",
                                     "  of which: from there to the last answer",
                                     "  of which: from there to the page having every answer",
                                     "  main thread inside the handler (summed)"};
        for (std::size_t k = 0; k < std::size(parts); ++k) {
            auto row = ombrix::bench::paired_row(parts[k], "bare page answering the same text", "ms", ours[k],
                                                 floor[k]);
            if (k == 0)
                state.counters["round_trip_ratio"] = row.ratio;
            ombrix::bench::keep(row);
        }
    }
}

BENCHMARK(BM_CommandRoundTrips)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
