// Loading and saving a state at the import limits: 2,000 services in 500 workspaces; and the same load and save
// beside a baseline doing only the file work and a plain parse of the same bytes.

#include "large_state.h"
#include "state/daily_backup.h"
#include "state/load_state.h"
#include "state/read_app_state.h"
#include "platform/posix/real_clock.h"
#include "state/file_ops.h"
#include "state/write_atomic.h"

#include "paired.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace ombrix;
using ombrix::bench::PairedRow;
using ombrix::bench::report;
using ombrix::bench::run_paired;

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

constexpr int PAIRED_ROUNDS = 31;

// The whole file in one read into a string of its size, as quick a read as there is.
std::string read_whole(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        std::abort();
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    if (::read(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::abort();
    ::close(fd);
    return text;
}

// The floor of a save, with the durability a save has: the same bytes to a temporary, flushed to disk,
// renamed over the file, and the folder flushed so that a power cut cannot bring back the old name.
void raw_durable_write(const fs::path& target, const std::string& text)
{
    const fs::path temp = target.string() + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        std::abort();
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0)
        std::abort();
    ::close(folder);
}

// Start-up's load (read with retries, lenient reading, repair) beside reading the file and parsing it with
// nlohmann::json: what any program keeping this file would do at the least.
void load_beside_parse(benchmark::State& st)
{
    const int services = static_cast<int>(st.range(0));
    Folder folder;
    const std::string text = state_json_compact(ombrix::bench::large_state(services));
    if (!write_atomic(folder.path / "state.json", text, false))
        std::abort();
    PairedRow row;
    for (auto _ : st) {
        row = run_paired(
            "load, " + std::to_string(services) + " services", "read + nlohmann::json::parse", PAIRED_ROUNDS,
            [&] {
                LoadedState loaded = ombrix::load_state(folder.path);
                if (loaded.state.services.size() != static_cast<std::size_t>(services))
                    std::abort();
                benchmark::DoNotOptimize(loaded);
            },
            [&] {
                auto value = nlohmann::json::parse(read_whole(folder.path / "state.json"));
                benchmark::DoNotOptimize(value);
            });
    }
    st.counters["ours_us_per_service"] = row.ours.median * 1000 / services;
    st.counters["base_us_per_service"] = row.base.median * 1000 / services;
    report(st, row);
}
BENCHMARK(load_beside_parse)->Arg(100)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A save (the text made from the state, then written through the locked atomic write) beside the raw
// durable write of the same bytes.
void save_beside_raw_write(benchmark::State& st)
{
    const int services = static_cast<int>(st.range(0));
    Folder folder;
    const AppState state = ombrix::bench::large_state(services);
    const std::string text = state_json_compact(state);
    PairedRow row;
    for (auto _ : st) {
        row = run_paired(
            "save, " + std::to_string(services) + " services", "write + fsync + rename + folder fsync",
            PAIRED_ROUNDS,
            [&] {
                if (!write_file_locked(folder.path / "state.json", state_json_compact(state), real_file_ops(),
                                       platform::posix::real_clock()))
                    std::abort();
            },
            [&] { raw_durable_write(folder.path / "raw.json", text); });
    }
    st.counters["ours_us_per_service"] = row.ours.median * 1000 / services;
    st.counters["base_us_per_service"] = row.base.median * 1000 / services;
    report(st, row);
}
BENCHMARK(save_beside_raw_write)->Arg(100)->Arg(500)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The locked atomic write of a save alone, its text made beforehand, beside the raw durable write of the
// same bytes: what the write adds to a save apart from making the text.
void locked_write_beside_raw_write(benchmark::State& st)
{
    const int services = static_cast<int>(st.range(0));
    Folder folder;
    const std::string text = state_json_compact(ombrix::bench::large_state(services));
    PairedRow row;
    for (auto _ : st) {
        row = run_paired(
            "locked write alone, " + std::to_string(services) + " services", "write + fsync + rename + folder fsync",
            PAIRED_ROUNDS,
            [&] {
                if (!write_file_locked(folder.path / "state.json", text, real_file_ops(),
                                       platform::posix::real_clock()))
                    std::abort();
            },
            [&] { raw_durable_write(folder.path / "raw.json", text); });
    }
    report(st, row);
}
BENCHMARK(locked_write_beside_raw_write)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
