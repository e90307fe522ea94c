// A page's download of 256 MiB through the program (the service view's download hook, the engine writing the
// file, the core's end with the history entry) beside curl fetching the same address from the same local server
// into the same folder, alternating rounds. The program's resident memory is printed before and after.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/page_download_bench
//
// OMBRIX_BENCH_ROUNDS sets the rounds of each side (default 5).

#include "desktop_core.h"
#include "paired.h"

#include "services/wake.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace ombrix;
using namespace ombrix::bench;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t BIG = 256u << 20;

constexpr const char* PAGE = R"html(<!doctype html><title>files</title>
<a id="big" href="/big.bin" download="big.bin">big</a>)html";

int rounds(int fallback)
{
    const char* text = std::getenv("OMBRIX_BENCH_ROUNDS");
    int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : fallback;
}

// KiB of this process's resident set (VmRSS, or VmHWM for its peak).
double status_kib(const char* key)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key))
            return std::atof(line.c_str() + std::string_view(key).size());
    return 0;
}

// The newest history entry: its end time (0 for none) and its file.
std::pair<std::uint64_t, std::string> newest_entry(DesktopCore& core)
{
    auto guard = core.app->shared().lock();
    std::pair<std::uint64_t, std::string> newest{0, {}};
    for (const auto& d : core.app->shared().state.downloads)
        if (d.finished > newest.first)
            newest = {d.finished, d.path};
    return newest;
}

// Clicks the page's link and waits for the core's history entry of the finished file (the core numbers the name
// while it still lists the last one); none when it failed. The file is removed afterwards.
std::optional<double> page_download(DesktopCore& core)
{
    auto view = core.system.webview("svc-s0");
    if (!view)
        return std::nullopt;
    const std::uint64_t before = newest_entry(core).first;
    const auto start = Clock::now();
    view->evaluate_in_page("document.getElementById('big').click(), 'clicked'",
                           [](platform::PlatformResult<std::string>) {});
    bool done = run_until([&] { return newest_entry(core).first > before; }, std::chrono::seconds(300));
    const double ms = ms_since(start);
    if (!done)
        return std::nullopt;
    const fs::path file = newest_entry(core).second;
    std::error_code ec;
    const bool whole = fs::file_size(file, ec) == BIG;
    fs::remove(file, ec);
    if (!whole)
        return std::nullopt;
    return ms;
}

// The local server answers from the main context: curl runs on a thread of its own while this one serves it.
std::optional<double> curl_download(const std::string& url, const fs::path& file)
{
    const auto start = Clock::now();
    const std::string command = "curl -s --max-time 300 -o '" + file.string() + "' '" + url + "'";
    int status = -1;
    if (!off_main([&] { status = std::system(command.c_str()); }, std::chrono::seconds(300)) || status != 0)
        return std::nullopt;
    const double ms = ms_since(start);
    std::error_code ec;
    if (fs::file_size(file, ec) != BIG)
        return std::nullopt;
    return ms;
}

void BM_PageDownload(benchmark::State& state)
{
    if (!start_gtk()) {
        state.SkipWithError("needs a display (xvfb-run)");
        return;
    }
    if (std::system("curl --version > /dev/null 2>&1") != 0) {
        state.SkipWithError("needs curl");
        return;
    }
    const int n = rounds(5);
    DesktopCore core({{"s0", "/page"}}, {{"/page", PAGE}, {"/big.bin", std::string(BIG, 'z')}});
    if (!core.error.empty()) {
        state.SkipWithError(core.error.c_str());
        return;
    }
    const fs::path folder = core.folder("downloads");
    {
        auto guard = core.app->shared().lock();
        core.app->shared().state.settings.download_dir = folder.string();
    }
    bool opened = false;
    off_main([&] { opened = open_service(*core.app, "s0", true).has_value(); });
    if (!opened || !run_until([&] { return load_marks().finished.load() > 0; })) {
        state.SkipWithError("the service's page did not load");
        return;
    }
    const double rss_before = status_kib("VmRSS:");
    std::vector<double> ours_ms, curl_ms;
    for (auto _ : state) {
        for (int round = -1; round < n; ++round) {
            auto ours = page_download(core);
            if (!ours) {
                state.SkipWithError("the page's download did not finish whole");
                return;
            }
            settle(std::chrono::milliseconds(300));
            auto theirs = curl_download(core.server.url("/big.bin"), folder / "curl.bin");
            if (!theirs) {
                state.SkipWithError("curl did not fetch the file whole");
                return;
            }
            fs::remove(folder / "curl.bin");
            settle(std::chrono::milliseconds(300));
            if (round >= 0) {
                ours_ms.push_back(*ours);
                curl_ms.push_back(*theirs);
            }
        }
    }
    auto row = paired_row("256 MiB from a page, through the program", "curl, same server and folder", "ms", ours_ms,
                          curl_ms);
    report(state, row);
    // The local server keeps its 256 MiB answer in this process too: the peak counts it once.
    std::printf("program's resident memory: %.1f MiB before the downloads, %.1f MiB after, peak %.1f MiB\n",
                rss_before / 1024, status_kib("VmRSS:") / 1024, status_kib("VmHWM:") / 1024);
}
BENCHMARK(BM_PageDownload)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
