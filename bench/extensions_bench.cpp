// Installing a 50 MiB package (signature check, unpacking, manifest) beside `unzip -q` of the same archive,
// with the peak resident size after; and reading the reach of 20 installed manifests of 500 permissions
// each, the disk-bound part of extensions_status.

#include "paired.h"

#include "extensions/extension_reach.h"
#include "extensions/install_extension.h"
#include "extensions/manifest.h"
#include "extensions/package_test_support.h"

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using namespace ombrix::extensions;
using namespace ombrix::extensions::testing;

constexpr std::size_t PACKAGE_MIB = 50;

std::string package_archive()
{
    // Random bytes stored as they are: the unpack limit is a hundred times the package, so a package of
    // this size must hold about as much as it unpacks to.
    std::mt19937_64 random(11);
    std::vector<ZipItem> items{{"manifest.json", manifest_json()}};
    for (std::size_t i = 0; i < PACKAGE_MIB; ++i) {
        std::string data(1 << 20, '\0');
        for (std::size_t j = 0; j < data.size(); j += 8) {
            auto v = random();
            std::memcpy(data.data() + j, &v, 8);
        }
        items.push_back({"data/" + std::to_string(i) + ".bin", std::move(data), std::nullopt, ZIP_CM_STORE});
    }
    return make_zip(items);
}

void install_50_mib(benchmark::State& state)
{
    TempFolder root;
    auto archive = package_archive();
    write_bytes(root.path() / "p.crx", make_crx(archive));
    write_bytes(root.path() / "p.zip", archive);
    auto ext = root.path() / "extensions";
    std::filesystem::create_directories(ext);
    std::string unzip = "unzip -q -o " + (root.path() / "p.zip").string() + " -d " + (root.path() / "unzipped").string();
    for (auto _ : state) {
        auto row = ombrix::bench::run_paired("install a 50 MiB package", "unzip -q", 5,
                              [&] {
                                  std::filesystem::remove_all(ext / "x");
                                  auto r = install_extension({ext / "x.part", root.path() / "p.crx", ext / "x", true});
                                  if (!r)
                                      state.SkipWithError(r.error().c_str());
                              },
                              [&] {
                                  std::filesystem::remove_all(root.path() / "unzipped");
                                  if (std::system(unzip.c_str()) != 0)
                                      state.SkipWithError("unzip failed");
                              });
        ombrix::bench::report(state, row);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(install_50_mib)->Iterations(1)->Unit(benchmark::kMillisecond);

void reach_of_20_manifests(benchmark::State& state)
{
    TempFolder root;
    std::string permissions;
    for (int i = 0; i < 500; ++i)
        permissions += (i ? "," : "") + std::string("\"https://host") + std::to_string(i) + ".example/*\"";
    for (int i = 0; i < 20; ++i) {
        auto folder = root.path() / std::to_string(i);
        std::filesystem::create_directories(folder);
        write_bytes(folder / "manifest.json",
                    manifest_json("E", "1", ",\"permissions\":[" + permissions + "],\"host_permissions\":[" +
                                                permissions + "]"));
    }
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            auto manifest = read_manifest(root.path() / std::to_string(i));
            benchmark::DoNotOptimize(reach_of_manifest(manifest ? *manifest : ombrix::json::Value()));
        }
    }
}
BENCHMARK(reach_of_20_manifests)->Unit(benchmark::kMillisecond);

} // namespace
