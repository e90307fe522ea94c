// get_runtime for 2,000 services: what it holds the state lock for (the record copies and the favicon-mark
// reset), beside what the saver holds it for (the state text), on the same state; and the whole answer.

#include "large_state.h"
#include "services/runtime_records.h"
#include "services/runtime_status.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace ombrix;
using Clock = std::chrono::steady_clock;

struct Sample {
    AppState state = bench::large_state();
    RuntimeMap runtimes;

    Sample()
    {
        auto now = Clock::now();
        // Every service has been open once: a title, an address and a favicon of a few kilobytes.
        for (const auto& s : state.services) {
            auto& r = runtime_entry_or_insert(runtimes, s.id, now);
            r.status = ViewState::ready;
            r.title = "Inbox (3) - " + s.name;
            r.url = s.url;
            r.favicon = "data:image/png;base64," + std::string(4096, 'A');
            r.favicon_hash_sent = 1;
        }
    }
};

Sample& sample()
{
    static Sample s;
    return s;
}

// The part of get_runtime under the state lock.
std::vector<ServiceRuntime> runtime_hold(Sample& s)
{
    auto copies = runtime_snapshot(s.state, s.runtimes, Clock::now());
    for (auto& [id, record] : s.runtimes)
        record.favicon_hash_sent.reset();
    return copies;
}

std::string get_runtime_answer(Sample& s)
{
    auto copies = runtime_hold(s);
    std::string out = "[";
    for (const auto& r : copies) {
        if (out.size() > 1)
            out += ',';
        out += runtime_status_json(r, true);
    }
    return out + "]";
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Alternates the two holds so that both meet the same machine load, and reports each one's spread.
void runtime_hold_beside_save_text(benchmark::State& st)
{
    auto& s = sample();
    std::vector<double> runtime_ms;
    std::vector<double> save_ms;
    for (auto _ : st) {
        auto t0 = Clock::now();
        auto copies = runtime_hold(s);
        benchmark::DoNotOptimize(copies);
        auto t1 = Clock::now();
        auto text = state_json_compact(s.state);
        benchmark::DoNotOptimize(text);
        auto t2 = Clock::now();
        runtime_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        save_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    auto [rmin, rmax] = std::minmax_element(runtime_ms.begin(), runtime_ms.end());
    auto [smin, smax] = std::minmax_element(save_ms.begin(), save_ms.end());
    st.counters["runtime_min_ms"] = *rmin;
    st.counters["runtime_median_ms"] = median(runtime_ms);
    st.counters["runtime_max_ms"] = *rmax;
    st.counters["save_text_min_ms"] = *smin;
    st.counters["save_text_median_ms"] = median(save_ms);
    st.counters["save_text_max_ms"] = *smax;
    st.counters["median_ratio"] = median(runtime_ms) / median(save_ms);
}
BENCHMARK(runtime_hold_beside_save_text)->Unit(benchmark::kMillisecond)->Iterations(40);

void get_runtime_whole_answer(benchmark::State& st)
{
    auto& s = sample();
    for (auto _ : st) {
        auto text = get_runtime_answer(s);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(get_runtime_whole_answer)->Unit(benchmark::kMillisecond);

} // namespace
