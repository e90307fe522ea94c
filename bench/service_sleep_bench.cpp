// Sleeping and waking services as the program does it (the core on the desktop backend), beside bare WebKitGTK
// views doing the same work, each in turn with the other:
//   - HibernatedService: a service woken to its loaded page and put to sleep; the web and network processes
//     left afterwards and the heap the process keeps, beside a bare view made, loaded and destroyed. The
//     heap is the whole process's (malloc's own figures), so it bounds what the core keeps from above.
//   - WakeToLoadFinished: a sleeping service woken (open_service) until its page has finished loading,
//     beside a bare view on a data folder it has used before, loading the same page.
//   - TwentyServicesFiveAwake: the chrome and 20 services; the proportional memory (PSS) of this process and
//     its engine processes with none, one and five of them awake, beside as many bare views.
// Run it with a display:
//   xvfb-run -a -s "-screen 0 1280x1024x24" service_sleep_bench [--benchmark_filter=Wake]
// OMBRIX_BENCH_ROUNDS sets the rounds of each side (default 9; 3 for the memory of twenty services).

#include "desktop_core.h"
#include "paired.h"

#include "services/sleep.h"
#include "services/wake.h"
#include "shell/chrome_view.h"

#include <cstdlib>

namespace {

using namespace ombrix;
using namespace ombrix::bench;

constexpr const char* PAGE = R"html(<!doctype html><html><head><title>bench</title><style>
body { font: 16px sans-serif; background: #fafafb; }</style></head>
<body><h1>A page</h1><p>Some text, a list and a form, as a sign-in page has.</p>
<ul><li>one</li><li>two</li><li>three</li></ul><form><input name="user"><input type="password"></form>
<script>document.body.dataset.ready = '1';</script></body></html>)html";

// Long enough for a page's late work and the core's follow-up (status, pill, stage) to end before a reading.
constexpr auto SETTLE = std::chrono::milliseconds(1500);
// Before a heap reading: the engine lets go of a closed view's objects some time after its processes end.
constexpr auto HEAP_SETTLE = std::chrono::seconds(3);

int rounds(int fallback)
{
    const char* text = std::getenv("OMBRIX_BENCH_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

std::vector<std::pair<std::string, std::string>> services(int n)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back("s" + std::to_string(i), "/page");
    return out;
}

// Wakes the service and answers the milliseconds until a page finished loading; none when none did in 30 s.
std::optional<double> wake(DesktopCore& core, const std::string& id, bool active = true)
{
    const int before = load_marks().finished.load();
    const auto start = Clock::now();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        auto woken = active ? open_service(*core.app, id, true) : load_service_view(*core.app, id);
        if (!woken)
            std::fprintf(stderr, "%s: %s\n", id.c_str(), woken.error().c_str());
        done = true;
        g_main_context_wakeup(nullptr);
    });
    bool loaded = run_until([&] { return load_marks().finished.load() > before; });
    const double ms = std::chrono::duration<double, std::milli>(load_marks().last - start).count();
    run_until([&] { return done.load(); }, std::chrono::seconds(120));
    worker.join();
    if (!loaded)
        return std::nullopt;
    return ms;
}

bool put_to_sleep(DesktopCore& core, const std::string& id)
{
    bool slept = false;
    off_main([&] { slept = sleep_service(*core.app, id, SleepMode::force); });
    return slept;
}

// A bare view loads the page; answers the milliseconds until it finished, and its processes.
std::optional<double> bare_load(DesktopCore& core, const std::filesystem::path& folder, GtkWidget** window)
{
    const int before = load_marks().finished.load();
    const auto start = Clock::now();
    (void)core.bare_view(folder, core.server.url("/page"), window);
    if (!run_until([&] { return load_marks().finished.load() > before; }))
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(load_marks().last - start).count();
}

void BM_HibernatedService(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const int n = rounds(9);
    DesktopCore core(services(n + 1), {{"/page", PAGE}});
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    std::vector<double> ours_kib, bare_kib;
    int ours_left = 0, bare_left = 0;
    for (auto _ : state) {
        // Round 0 only warms up both paths: what the first view of a process makes once is no service's.
        for (int round = 0; round <= n; ++round) {
            const std::string id = "s" + std::to_string(round);
            settle(HEAP_SETTLE);
            double heap = heap_bytes();
            auto before = engine_processes();
            if (!wake(core, id)) {
                state.SkipWithError("a service's page did not load");
                return;
            }
            auto mine = minus(engine_processes(), before);
            if (!put_to_sleep(core, id)) {
                state.SkipWithError("a service did not go to sleep");
                return;
            }
            bool gone = wait_gone(mine);
            settle(HEAP_SETTLE);
            if (round > 0) {
                ours_kib.push_back((heap_bytes() - heap) / 1024);
                ours_left += gone ? 0 : static_cast<int>(minus(engine_processes(), before).size());
            }

            heap = heap_bytes();
            before = engine_processes();
            GtkWidget* window = nullptr;
            if (!bare_load(core, core.folder("hibernate-" + std::to_string(round)), &window)) {
                state.SkipWithError("the bare view's page did not load");
                return;
            }
            mine = minus(engine_processes(), before);
            gtk_widget_destroy(window);
            gone = wait_gone(mine);
            settle(HEAP_SETTLE);
            if (round > 0) {
                bare_kib.push_back((heap_bytes() - heap) / 1024);
                bare_left += gone ? 0 : static_cast<int>(minus(engine_processes(), before).size());
            }
        }
    }
    auto row = paired_row("heap kept once a woken service sleeps again", "bare view made, loaded, destroyed", "KiB",
                          ours_kib, bare_kib);
    state.counters["ours_kib"] = row.ours.median;
    state.counters["ours_processes_left"] = ours_left;
    state.counters["bare_processes_left"] = bare_left;
    keep(row);
    std::printf("hibernated: web or network processes left after the sleep, over %d rounds: service %d, bare %d\n",
                n, ours_left, bare_left);
    std::printf("hibernated: heap kept by the whole process, median %.1f KiB (goal below 64 KiB: %s); the bare "
                "view's median %.1f KiB\n",
                row.ours.median, row.ours.median < 64 ? "met" : "not met", row.base.median);
}
BENCHMARK(BM_HibernatedService)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WakeToLoadFinished(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const int n = rounds(9);
    DesktopCore core(services(1), {{"/page", PAGE}});
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    const auto bare_folder = core.folder("wake");
    std::vector<double> ours_ms, bare_ms;
    for (auto _ : state) {
        // Both start from a profile that has loaded the page once, as a sleeping service's has.
        for (int round = -1; round < n; ++round) {
            auto before = engine_processes();
            auto woke = wake(core, "s0");
            if (!woke) {
                state.SkipWithError("the service's page did not load");
                return;
            }
            auto mine = minus(engine_processes(), before);
            if (!put_to_sleep(core, "s0") || !wait_gone(mine)) {
                state.SkipWithError("the service's processes did not end with its sleep");
                return;
            }
            settle(SETTLE);

            before = engine_processes();
            GtkWidget* window = nullptr;
            auto loaded = bare_load(core, bare_folder, &window);
            if (!loaded) {
                state.SkipWithError("the bare view's page did not load");
                return;
            }
            mine = minus(engine_processes(), before);
            gtk_widget_destroy(window);
            (void)wait_gone(mine);
            settle(SETTLE);
            if (round >= 0) {
                ours_ms.push_back(*woke);
                bare_ms.push_back(*loaded);
            }
        }
    }
    auto row = paired_row("wake a sleeping service \u2192 load finished", "bare view on the same page", "ms", ours_ms,
                          bare_ms);
    report(state, row);
    std::printf("wake: ratio %.2f (goal at most 1.5: %s)\n", row.ratio, row.ratio <= 1.5 ? "met" : "not met");
}
BENCHMARK(BM_WakeToLoadFinished)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwentyServicesFiveAwake(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    const int n = rounds(3);
    DesktopCore core(services(20), {{"/page", PAGE}});
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    bool chrome = false;
    off_main([&] { chrome = build_chrome_webview(*core.app).has_value(); });
    if (!chrome) {
        state.SkipWithError("the chrome's view could not be made");
        return;
    }
    settle(std::chrono::seconds(3));
    // MiB: the whole tree with none awake, and what one and five awake add to it.
    std::vector<double> p0, p1, p5, b0, b1, b5, ours_total, bare_total;
    std::vector<double> ours_processes, bare_processes;
    for (auto _ : state) {
        for (int round = 0; round < n; ++round) {
            auto before = engine_processes();
            settle(SETTLE);
            const double none = tree_pss_kib() / 1024;
            for (int i = 0; i < 5; ++i) {
                if (!wake(core, "s" + std::to_string(i), i == 0)) {
                    state.SkipWithError("a service's page did not load");
                    return;
                }
                settle(SETTLE);
                if (i == 0)
                    p1.push_back(tree_pss_kib() / 1024 - none);
            }
            const double five = tree_pss_kib() / 1024;
            auto mine = minus(engine_processes(), before);
            p0.push_back(none);
            p5.push_back(five - none);
            ours_total.push_back(five);
            ours_processes.push_back(static_cast<double>(mine.size()));
            for (int i = 0; i < 5; ++i)
                (void)put_to_sleep(core, "s" + std::to_string(i));
            (void)wait_gone(mine);

            before = engine_processes();
            settle(SETTLE);
            const double bare_none = tree_pss_kib() / 1024;
            std::vector<GtkWidget*> windows(5);
            for (int i = 0; i < 5; ++i) {
                if (!bare_load(core, core.folder("awake-" + std::to_string(round) + "-" + std::to_string(i)),
                               &windows[i])) {
                    state.SkipWithError("a bare view's page did not load");
                    return;
                }
                settle(SETTLE);
                if (i == 0)
                    b1.push_back(tree_pss_kib() / 1024 - bare_none);
            }
            const double bare_five = tree_pss_kib() / 1024;
            mine = minus(engine_processes(), before);
            b0.push_back(bare_none);
            b5.push_back(bare_five - bare_none);
            bare_total.push_back(bare_five);
            bare_processes.push_back(static_cast<double>(mine.size()));
            for (GtkWidget* w : windows)
                gtk_widget_destroy(w);
            (void)wait_gone(mine);
        }
    }
    keep(paired_row("chrome + 20 services asleep: the tree's PSS", "the same tree before the bare views", "MiB", p0,
                    b0));
    auto one = paired_row("one service awake: PSS it adds", "one bare view: PSS it adds", "MiB", p1, b1);
    auto five = paired_row("five of 20 awake: PSS they add", "five bare views: PSS they add", "MiB", p5, b5);
    auto total = paired_row("chrome + 20 services, 5 awake: the tree's PSS", "chrome + 5 bare views", "MiB",
                            ours_total, bare_total);
    keep(one);
    keep(five);
    keep(total);
    keep(paired_row("engine processes of the five", "of the five bare views", "", ours_processes, bare_processes));
    state.counters["total_mib"] = total.ours.median;
    const double goal = 5 * one.ours.median + spread(p0).median;
    std::printf("twenty services, five awake: %.1f MiB; 5 x one awake (%.1f) + chrome with the rest asleep (%.1f) = "
                "%.1f MiB (goal: %s)\n",
                total.ours.median, one.ours.median, spread(p0).median, goal,
                total.ours.median <= goal ? "met" : "not met");
}
BENCHMARK(BM_TwentyServicesFiveAwake)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
