// One housekeeping tick over 2,000 services: what it holds the state lock for (the hibernation rules, the
// memory relief and the visit step), beside what the saver holds it for (the state text) on the same
// state, taken in turn so that both meet the same machine load.

#include "large_state.h"
#include "platform/sim/sim_system.h"
#include "services/memory_relief.h"
#include "services/runtime_records.h"
#include "services/visits.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/app_state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ombrix;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Sample {
    platform::sim::SimSystem system{std::unexpected(std::string("no home folder in benchmarks"))};
    App app{system};
    std::shared_ptr<Shared> shared;

    Sample()
    {
        SharedSetup setup;
        setup.state = bench::large_state();
        setup.state.settings.max_background = 0;
        setup.state.settings.check_asleep_minutes = 30;
        setup.started = system.clock().monotonic();
        setup.clock = &system.clock();
        shared = std::make_shared<Shared>(std::move(setup));
        app.register_shared(shared);
        // Half of them loaded and used within the timeout, the others asleep for less than the visit interval:
        // every rule looks at every record and none of them fires.
        auto now = system.clock().monotonic();
        bool loaded = false;
        for (const auto& s : shared->state.services) {
            auto& r = runtime_entry_or_insert(shared->runtimes, s.id, now);
            r.status = loaded ? ViewState::ready : ViewState::hibernated;
            r.last_use_time = now - 60s;
            loaded = !loaded;
        }
    }
};

Sample& sample()
{
    static Sample s;
    return s;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void tick_hold_beside_save_text(benchmark::State& st)
{
    auto& s = sample();
    std::vector<double> tick_ms;
    std::vector<double> save_ms;
    for (auto _ : st) {
        TickTimes times{s.system.clock().monotonic(), s.system.clock().wall_filetime()};
        auto t0 = Clock::now();
        {
            auto guard = s.shared->lock();
            auto decision = decide_sleeps(s.app, *s.shared, MemoryLevel::critical, times);
            auto visit = visit_step(s.app, *s.shared, MemoryLevel::normal, times.now);
            benchmark::DoNotOptimize(decision);
            benchmark::DoNotOptimize(visit);
            // Relief is spaced; clearing its mark makes every round take the critical path.
            s.shared->housekeeping.last_memory_relief.reset();
            s.shared->memory_slept.clear();
        }
        auto t1 = Clock::now();
        auto text = state_json_compact(s.shared->state);
        benchmark::DoNotOptimize(text);
        auto t2 = Clock::now();
        tick_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        save_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    auto [tmin, tmax] = std::minmax_element(tick_ms.begin(), tick_ms.end());
    auto [smin, smax] = std::minmax_element(save_ms.begin(), save_ms.end());
    st.counters["tick_min_ms"] = *tmin;
    st.counters["tick_median_ms"] = median(tick_ms);
    st.counters["tick_max_ms"] = *tmax;
    st.counters["save_text_min_ms"] = *smin;
    st.counters["save_text_median_ms"] = median(save_ms);
    st.counters["save_text_max_ms"] = *smax;
    st.counters["median_ratio"] = median(tick_ms) / median(save_ms);
}
BENCHMARK(tick_hold_beside_save_text)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace
