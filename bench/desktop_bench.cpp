// Start-up time and memory of the desktop program beside the engine's floor (a bare WebKitGTK window showing
// the same page). Each iteration starts the program afresh with empty folders of its own, times it from the
// start of the process to the chrome's first command, lets it settle, and reads the memory of the process
// and of its web processes. Run it with a display (xvfb-run -a -s "-screen 0 1280x1024x24" desktop_bench).

#include <benchmark/benchmark.h>

#include <glib.h>

#include <chrono>
#include <csignal>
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

// Long enough for the web process to finish its first layout and the chrome its first requests.
constexpr auto SETTLE = std::chrono::seconds(2);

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

void start_to_chrome_ready(benchmark::State& state, const char* program)
{
    Memory total;
    for (auto _ : state) {
        char pattern[] = "/tmp/ombrix-bench-XXXXXX";
        fs::path home = ::mkdtemp(pattern);
        for (auto sub : {"config", "data", "cache", "state", "run"})
            fs::create_directory(home / sub);
        fs::permissions(home / "run", fs::perms::owner_all);
        std::vector<std::string> env_text = {
            "XDG_CONFIG_HOME=" + (home / "config").string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(),   "XDG_STATE_HOME=" + (home / "state").string(),
            "XDG_RUNTIME_DIR=" + (home / "run").string(),    "NO_AT_BRIDGE=1"};
        gchar** env = g_get_environ();
        for (const auto& e : env_text) {
            auto eq = e.find('=');
            env = g_environ_setenv(env, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
        }
        char* argv[] = {const_cast<char*>(program), nullptr};
        GPid pid = 0;
        gint out = -1;
        auto started = std::chrono::steady_clock::now();
        bool spawned = g_spawn_async_with_pipes(nullptr, argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                                &pid, nullptr, &out, nullptr, nullptr);
        g_strfreev(env);
        if (!spawned) {
            state.SkipWithError("the program could not be started");
            break;
        }
        std::string line;
        char c = 0;
        while (line != "chrome-ready" && ::read(out, &c, 1) == 1)
            line = c == '\n' ? (line == "chrome-ready" ? line : std::string()) : line + c;
        auto ready = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(ready - started).count());

        std::this_thread::sleep_for(SETTLE);
        Memory m = tree_memory(pid);
        total.rss_kib += m.rss_kib;
        total.pss_kib += m.pss_kib;
        total.ui_rss_kib += m.ui_rss_kib;

        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        g_spawn_close_pid(pid);
        fs::remove_all(home);
        if (line != "chrome-ready") {
            state.SkipWithError("the program ended before its chrome was ready");
            break;
        }
    }
    double n = static_cast<double>(state.iterations());
    state.counters["tree_rss_MiB"] = total.rss_kib / 1024 / n;
    state.counters["tree_pss_MiB"] = total.pss_kib / 1024 / n;
    state.counters["ui_rss_MiB"] = total.ui_rss_kib / 1024 / n;
}

void BM_Ombrix(benchmark::State& state)
{
    start_to_chrome_ready(state, OMBRIX_BENCH_PROGRAM);
}
void BM_WebKitFloor(benchmark::State& state)
{
    start_to_chrome_ready(state, OMBRIX_WEBKIT_FLOOR);
}

BENCHMARK(BM_Ombrix)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebKitFloor)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
