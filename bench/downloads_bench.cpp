// The search for a free download name, which runs while the state lock is held: with 1, 100 and 9,999
// names of the folder already taken on disk (the last leaves one number free), beside one `stat` of a
// missing file, the least the search can cost per candidate.

#include "downloads/download_names.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path folder_with_taken(int taken)
{
    char pattern[] = "/tmp/ombrix-bench-names-XXXXXX";
    fs::path dir = mkdtemp(pattern);
    for (int n = 1; n <= taken; ++n)
        std::ofstream(dir / (n == 1 ? std::string("report.pdf") : "report (" + std::to_string(n) + ").pdf"));
    return dir;
}

void name_search(benchmark::State& state)
{
    const auto dir = folder_with_taken(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto path = ombrix::unique_download_path(dir, "report.pdf", {});
        benchmark::DoNotOptimize(path);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(name_search)->Arg(1)->Arg(100)->Arg(9999)->Unit(benchmark::kMicrosecond);

void one_stat(benchmark::State& state)
{
    struct stat st {};
    for (auto _ : state)
        benchmark::DoNotOptimize(::lstat("/tmp/ombrix-bench-no-such-file.pdf", &st));
}
BENCHMARK(one_stat)->Unit(benchmark::kMicrosecond);

} // namespace
