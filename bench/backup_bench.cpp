// What an import of a backup at the limits holds the state lock for: the merge, the summary and the limits
// on a copy of the state (a preview), and the same with the merged state stored ("everything"), into an
// empty state and into a full one that holds the backup's 2,000 services already. Beside them the compact
// text of the same state, which a save makes under the same lock.

#include "large_state.h"
#include "backup/backup_merge.h"
#include "backup/import_plan.h"
#include "state/app_state.h"
#include "state/parse_backup.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace ombrix;

constexpr std::uint64_t NOW = 1'765'972'800'000;

const ParsedBackup& parsed_backup()
{
    static const ParsedBackup parsed = [] {
        auto p = parse_backup_with_settings(backup_json(bench::large_state()), NOW);
        if (!p)
            std::abort();
        return std::move(*p);
    }();
    return parsed;
}

const AppState& state_of(bool full)
{
    static const AppState empty = [] {
        AppState s;
        s.settings = settings_default();
        return s;
    }();
    static const AppState large = bench::large_state();
    return full ? large : empty;
}

void import_hold(benchmark::State& st, bool full, ImportChoice choice)
{
    AppState live = state_of(full);
    for (auto _ : st) {
        st.PauseTiming();
        ParsedBackup incoming = parsed_backup();
        st.ResumeTiming();
        auto plan = plan_import(live, choice, [&](const AppState& current, AppState& merged, ImportSummary& summary) {
            merge_backup(current, merged, std::move(incoming), summary, NOW);
        });
        if (!plan)
            st.SkipWithError("the import was refused");
        else if (choice != ImportChoice::preview)
            benchmark::DoNotOptimize(AppState(std::move(plan->merged)));
        benchmark::DoNotOptimize(plan);
    }
}

void preview_into_empty(benchmark::State& st) { import_hold(st, false, ImportChoice::preview); }
void everything_into_empty(benchmark::State& st) { import_hold(st, false, ImportChoice::everything); }
void preview_into_full(benchmark::State& st) { import_hold(st, true, ImportChoice::preview); }
void everything_into_full(benchmark::State& st) { import_hold(st, true, ImportChoice::everything); }
BENCHMARK(preview_into_empty)->Unit(benchmark::kMillisecond);
BENCHMARK(everything_into_empty)->Unit(benchmark::kMillisecond);
BENCHMARK(preview_into_full)->Unit(benchmark::kMillisecond);
BENCHMARK(everything_into_full)->Unit(benchmark::kMillisecond);

void save_text_of_full(benchmark::State& st)
{
    for (auto _ : st) {
        std::string text = state_json_compact(state_of(true));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(save_text_of_full)->Unit(benchmark::kMillisecond);

} // namespace
