// Loading and saving a state at the import limits: 2,000 services in 500 workspaces.

#include "large_state.h"
#include "state/daily_backup.h"
#include "state/load_state.h"
#include "state/read_app_state.h"
#include "platform/posix/real_clock.h"
#include "state/file_ops.h"
#include "state/write_atomic.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ombrix;

const AppState& sample()
{
    static const AppState state = ombrix::bench::large_state();
    return state;
}

struct Folder {
    fs::path path;
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "ombrix-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~Folder() { fs::remove_all(path); }
};

void make_state_text(benchmark::State& st)
{
    for (auto _ : st) {
        std::string text = state_json_compact(sample());
        benchmark::DoNotOptimize(text);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * state_json_compact(sample()).size()));
}
BENCHMARK(make_state_text)->Unit(benchmark::kMillisecond);

void load_large_state(benchmark::State& st)
{
    Folder folder;
    const std::string text = state_json_compact(sample());
    if (!write_atomic(folder.path / "state.json", text, false))
        std::abort();
    for (auto _ : st) {
        LoadedState loaded = ombrix::load_state(folder.path);
        if (loaded.state.services.size() != 2000 || loaded.notice)
            st.SkipWithError("the state did not load cleanly");
        benchmark::DoNotOptimize(loaded);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK(load_large_state)->Unit(benchmark::kMillisecond);

// The write of one save: the temporary, its flush to disk and the rename.
void save_state_file(benchmark::State& st)
{
    Folder folder;
    const std::string text = state_json_compact(sample());
    for (auto _ : st) {
        if (!write_file_locked(folder.path / "state.json", text, real_file_ops(), platform::posix::real_clock()))
            st.SkipWithError("write failed");
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * text.size()));
}
BENCHMARK(save_state_file)->Unit(benchmark::kMillisecond);

// What the saver adds on the first save of a day: reading the text back and making the backup text.
void make_daily_backup_text(benchmark::State& st)
{
    const std::string text = state_json_compact(sample());
    for (auto _ : st) {
        auto state = read_app_state(text);
        std::string backup = daily_backup_text(std::move(*state));
        benchmark::DoNotOptimize(backup);
    }
}
BENCHMARK(make_daily_backup_text)->Unit(benchmark::kMillisecond);

} // namespace
