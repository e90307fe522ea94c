// The disk work of clearing a sleeping service's cache on a profile of 20,000 files: the data measured before
// and after and the cache folders deleted between, beside `du -sb` of the same profile run twice.

#include "paired.h"

#include "services/data_stores.h"
#include "services/service_restart.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int FILES = 20'000;
constexpr int PER_FOLDER = 200;
constexpr int CACHE_FILES = 50;

void write(const fs::path& path, std::size_t bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are handed to the
    // system before the caller measures the folder.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

void fill_cache(const fs::path& cache)
{
    fs::create_directories(cache);
    // Adds 50 × 4096 = 204,800 bytes, beside the 20,000 × 512 = 10,240,000 bytes of the profile's
    // other files.
    for (int i = 0; i < CACHE_FILES; ++i)
        write(cache / ("f_" + std::to_string(i)), 4096);
}

void clear_cache_of_20000_files(benchmark::State& state)
{
    fs::path root = fs::temp_directory_path() / ("clear-cache-bench-" + std::to_string(::getpid()));
    fs::path profile = root / "EBWebView" / "Default";
    for (int i = 0; i < FILES; ++i) {
        fs::path folder = profile / "IndexedDB" / std::to_string(i / PER_FOLDER);
        // A stream does not create folders, so each one is made just before its first file: file
        // 200 opens folder "1", file 399 is its last, and 100 folders result.
        if (i % PER_FOLDER == 0)
            fs::create_directories(folder);
        write(folder / std::to_string(i), 512);
    }
    const std::vector<fs::path> caches{profile / "Cache", profile / "Code Cache"};
    // Two runs match the two measurements on the other side; `&&` makes a failure of either one
    // reach the exit status.
    std::string du = "du -sb " + root.string() + " > /dev/null && du -sb " + root.string() + " > /dev/null";
    constexpr auto NO_LIMIT = std::numeric_limits<std::uint64_t>::max();
    for (auto _ : state) {
        auto row = ombrix::bench::run_paired(
            "clear_service_cache, 20,000 files", "du -sb twice", 7,
            [&] {
                // Filled again in every round because the round before deleted it; the other side
                // pays the same cost, so the comparison stays even.
                fill_cache(caches[0]);
                auto before = ombrix::folder_size(root, NO_LIMIT);
                if (auto cleared = ombrix::clear_cache_folders(caches); !cleared)
                    state.SkipWithError(cleared.error().c_str());
                auto after = ombrix::folder_size(root, NO_LIMIT);
                benchmark::DoNotOptimize(before - after);
            },
            [&] {
                fill_cache(caches[0]);
                if (std::system(du.c_str()) != 0)
                    state.SkipWithError("du failed");
                // Leaves no cache behind, so the next round starts from the same profile.
                fs::remove_all(caches[0]);
            });
        ombrix::bench::report(state, row);
    }
    fs::remove_all(root);
}
BENCHMARK(clear_cache_of_20000_files)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
