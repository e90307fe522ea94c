#pragma once

// Like-with-like comparisons: our work and a baseline doing the same work run in turn (ours, baseline, ours,
// ...) so that a busy machine slows both alike, and each side is summed up by its min, median and max. The
// figure to quote is the ratio of the medians, ours over the baseline.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace ombrix::bench {

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spread(std::vector<double> samples);

struct PairedRow {
    std::string what;
    std::string baseline;
    std::string unit; // of the samples: "ms", "MiB", ...
    Spread ours;
    Spread base;
    double ratio = 0; // ours.median / base.median
};

PairedRow paired_row(std::string what, std::string baseline, std::string unit, std::vector<double> ours,
                     std::vector<double> base);

// Times `ours` and `baseline` in turn, `rounds` times each, ours first; samples in milliseconds.
PairedRow run_paired(std::string what, std::string baseline, int rounds, const std::function<void()>& ours,
                     const std::function<void()>& baseline_work);

// Puts the row's medians and ratio on the benchmark as counters and keeps it for the closing table.
void report(benchmark::State& state, const PairedRow& row);

// Keeps the row for the closing table.
void keep(const PairedRow& row);

// The table of every row reported so far, as Markdown, on standard output.
void print_table();

} // namespace ombrix::bench
