// Making an app-lock verifier beside 100,001 bare SHA-256 digests of 32 bytes: what the verifier costs above
// the chain of digests it is made of (building the first message, the hex text, the wiping).

#include "lock/lock_verifier.h"
#include "paired.h"

#include <openssl/sha.h>

#include <benchmark/benchmark.h>

#include <array>
#include <string>

namespace {

using ombrix::bench::PairedRow;
using ombrix::bench::report;
using ombrix::bench::run_paired;

constexpr int ROUNDS = 15;

void hash_lock_password_beside_bare_digests(benchmark::State& st)
{
    PairedRow row;
    for (auto _ : st) {
        row = run_paired(
            "hash_lock_password (100,001 rounds)", "100,001 bare SHA-256 of 32 bytes", ROUNDS,
            [] {
                auto v = ombrix::lock::hash_lock_password("1b4e28ba-2fa1-4d2c-883f-0016d3cca427", "correct horse");
                benchmark::DoNotOptimize(v);
            },
            [] {
                std::array<unsigned char, SHA256_DIGEST_LENGTH> d{};
                for (int i = 0; i < 100'001; ++i)
                    SHA256(d.data(), d.size(), d.data());
                benchmark::DoNotOptimize(d);
            });
    }
    report(st, row);
}
BENCHMARK(hash_lock_password_beside_bare_digests)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
