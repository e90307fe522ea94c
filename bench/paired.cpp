/*
 * Times two pieces of work in turn, reduces each side's samples to minimum, median and maximum,
 * and compares the medians. Samples come from run_paired or from a caller's own vectors, and pass
 * through paired_row and spread into a row. Finished rows gather in one process-wide list behind a
 * mutex, and print_table writes those kept so far as a Markdown table, so it has to run after the
 * measurements.
 */
#include "paired.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace ombrix::bench {

namespace {

std::mutex rows_lock;
// Takes no lock itself: callers hold rows_lock for as long as they use the reference.
std::vector<PairedRow>& rows()
{
    static std::vector<PairedRow> kept;
    return kept;
}

} // namespace

Spread spread(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    // An even count averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
    const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    return {samples.front(), median, samples.back()};
}

PairedRow paired_row(std::string what, std::string baseline, std::string unit, std::vector<double> ours,
                     std::vector<double> base)
{
    PairedRow row{std::move(what), std::move(baseline), std::move(unit), spread(std::move(ours)),
                  spread(std::move(base))};
    // Medians of 30 and 20 give 1.5; a ratio of 0 also marks a baseline without samples or with a
    // zero median.
    row.ratio = row.base.median > 0 ? row.ours.median / row.base.median : 0;
    return row;
}

PairedRow run_paired(std::string what, std::string baseline, int rounds, const std::function<void()>& ours,
                     const std::function<void()>& baseline_work)
{
    using Clock = std::chrono::steady_clock;
    auto timed = [](const std::function<void()>& work) {
        const auto start = Clock::now();
        work();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> ours_ms, base_ms;
    // Alternating the sides within each round spreads a drift in machine speed over both. No
    // warm-up round is dropped.
    for (int i = 0; i < rounds; ++i) {
        ours_ms.push_back(timed(ours));
        base_ms.push_back(timed(baseline_work));
    }
    return paired_row(std::move(what), std::move(baseline), "ms", std::move(ours_ms), std::move(base_ms));
}

void report(benchmark::State& state, const PairedRow& row)
{
    state.counters["ours_median"] = row.ours.median;
    state.counters["base_median"] = row.base.median;
    state.counters["ratio"] = row.ratio;
    keep(row);
}

void keep(const PairedRow& row)
{
    std::lock_guard lock(rows_lock);
    rows().push_back(row);
}

// The rows stay in the list, so a second call prints them again.
void print_table()
{
    std::lock_guard lock(rows_lock);
    if (rows().empty())
        return;
    std::printf("\n| what | ours min / median / max | baseline | baseline min / median / max | ratio |\n"
                "|---|---|---|---|---|\n");
    for (const PairedRow& r : rows())
        std::printf("| %s | %.2f / %.2f / %.2f %s | %s | %.2f / %.2f / %.2f %s | %.2f |\n", r.what.c_str(), r.ours.min,
                    r.ours.median, r.ours.max, r.unit.c_str(), r.baseline.c_str(), r.base.min, r.base.median,
                    r.base.max, r.unit.c_str(), r.ratio);
    std::fflush(stdout);
}

} // namespace ombrix::bench
