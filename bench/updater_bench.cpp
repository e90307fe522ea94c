// An update package of 100 MiB: fetched over HTTPS from a feed on 127.0.0.1 beside curl fetching the same
// file, and its minisign signature checked beside b2sum hashing it (the BLAKE2b-512 of the package is what
// the check spends its time on). The baselines are whole programs, so their figures include a process
// start. Peak RSS while fetching and checking is a counter of its own: the package is held in memory once.

#include "paired.h"
#include "updater/https_fetch.h"
#include "updater/minisign.h"
#include "updater/release_feed.h"
#include "updater/test_feed_server.h"
#include "updater/test_signer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>

namespace {

using namespace ombrix;
using namespace ombrix::updater;

constexpr std::size_t PACKAGE_BYTES = 100u * 1024 * 1024;
constexpr int ROUNDS = 5;

struct Setup {
    Setup() : folder(make_folder()), server(folder)
    {
        std::string bytes(PACKAGE_BYTES, '\0');
        std::mt19937_64 random(7);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            auto v = random();
            std::memcpy(bytes.data() + i, &v, 8);
        }
        testing::put_file(server.root / "pkg.bin", bytes);
        signature = key.sign(bytes, "ombrix 0.2.0");
    }
    ~Setup()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    static std::filesystem::path make_folder()
    {
        auto f = std::filesystem::temp_directory_path() / fmt::format("ombrix-updater-bench-{}", ::getpid());
        std::filesystem::create_directories(f);
        return f;
    }

    std::filesystem::path folder;
    testing::FeedServer server;
    testing::TestKey key;
    std::string signature;
};

Setup& setup()
{
    static Setup s;
    return s;
}

FetchOptions options()
{
    return {.max_bytes = MAX_PACKAGE_BYTES, .accept = "application/octet-stream", .ca_file = setup().server.ca,
            .loopback_only = true};
}

void run_or_fail(const std::string& command)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

void BM_FetchPackage(benchmark::State& state)
{
    auto& s = setup();
    auto url = s.server.url("pkg.bin");
    for (auto _ : state) {
        auto row = bench::run_paired(
            "fetch 100 MiB over HTTPS", "curl", ROUNDS,
            [&] {
                auto answer = https_get(url, options());
                if (!answer || answer->body.size() != PACKAGE_BYTES)
                    throw std::runtime_error("the fetch failed");
            },
            [&] { run_or_fail(fmt::format("curl -s --cacert '{}' -o /dev/null '{}'", s.server.ca.string(), url)); });
        bench::report(state, row);
    }
}

void BM_CheckSignature(benchmark::State& state)
{
    auto& s = setup();
    auto path = (s.server.root / "pkg.bin").string();
    std::string bytes = testing::file_bytes(path);
    auto pubkey = s.key.public_key();
    for (auto _ : state) {
        auto row = bench::run_paired(
            "check the signature of 100 MiB", "b2sum", ROUNDS,
            [&] {
                if (!verify_minisign(pubkey, s.signature, bytes))
                    throw std::runtime_error("the signature did not verify");
            },
            [&] { run_or_fail(fmt::format("b2sum '{}' > /dev/null", path)); });
        bench::report(state, row);
    }
}

// The high-water mark of this process's resident memory, in MiB (VmHWM).
double peak_rss_mib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_PeakMemory(benchmark::State& state)
{
    auto& s = setup();
    // The set-up held the package too: the mark starts again from what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    double before = peak_rss_mib();
    for (auto _ : state) {
        auto answer = https_get(s.server.url("pkg.bin"), options());
        if (!answer || !verify_minisign(s.key.public_key(), s.signature, answer->body))
            throw std::runtime_error("the package did not arrive whole");
    }
    state.counters["peak_rss_MiB"] = peak_rss_mib();
    state.counters["rss_before_MiB"] = before;
}

BENCHMARK(BM_FetchPackage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckSignature)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
