// Loading and saving a state at the import limits: 2,000 services in 500 workspaces.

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

AppState large_state()
{
    AppState state;
    state.settings = settings_default();
    for (int w = 0; w < 500; ++w) {
        Workspace ws;
        ws.id = "ws-" + std::to_string(w);
        ws.name = "Workspace " + std::to_string(w);
        ws.color = "#336699";
        state.workspaces.push_back(std::move(ws));
    }
    for (int i = 0; i < 2000; ++i) {
        Service s;
        s.id = "svc-" + std::to_string(i);
        s.recipe_id = "custom";
        s.name = "Service number " + std::to_string(i);
        s.url = "https://app" + std::to_string(i) + ".example.com/inbox";
        s.tile_color = "#aa5500";
        s.open_hosts = {"login.example.com", "cdn.example.net"};
        s.css = std::string(200, 'a');
        auto& ws = state.workspaces[static_cast<std::size_t>(i % 500)];
        s.workspace_ids = {ws.id};
        ws.order.push_back(s.id);
        state.services.push_back(std::move(s));
    }
    state.active_workspace = "ws-0";
    state.active_service = "svc-0";
    return state;
}

const AppState& sample()
{
    static const AppState state = large_state();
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
