// A page sending 10,000 icon and unread messages: each read and dispatched to its handler (the service found,
// the frame classed, the page's site checked, the live record changed under the state lock) beside reading
// the same messages alone, the least any intake does. Taken in turn so that both meet the same machine load.

#include "paired.h"

#include "bridge/bridge_msg.h"
#include "commands/bridge_dispatch.h"
#include "platform/sim/sim_system.h"
#include "services/runtime_records.h"
#include "services/service_views_record.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ombrix;
using ombrix::bench::PairedRow;
using ombrix::bench::report;
using ombrix::bench::run_paired;

constexpr int MESSAGES = 10'000;
constexpr int PAIRED_ROUNDS = 9;
const std::string ORIGIN = "https://a.example.com";

struct Sample {
    platform::sim::SimSystem system{std::unexpected(std::string("no home folder in benchmarks"))};
    App app{system};
    std::shared_ptr<Shared> shared;
    std::vector<std::string> texts;

    Sample()
    {
        SharedSetup setup;
        Service s;
        s.id = "a";
        s.name = "a";
        s.url = "https://a.example.com/";
        setup.state.services.push_back(s);
        setup.started = system.clock().monotonic();
        setup.clock = &system.clock();
        setup.saving = false;
        shared = std::make_shared<Shared>(std::move(setup));
        app.register_shared(shared);
        auto window = system.create_window({.label = "main", .title = "Ombrix"});
        if (!window || !system.create_webview(**window, {.label = "svc-a", .url = "https://a.example.com/"}))
            std::abort();
        {
            auto guard = shared->lock();
            runtime_entry_or_insert(shared->runtimes, "a", system.clock().monotonic()).status = ViewState::ready;
            shared->page_addresses["svc-a"] = "https://a.example.com/inbox";
        }
        // The dispatcher asks the main thread for the view's address: a thread of its own runs the loop.
        system.sim_loop().start_thread();
        for (int i = 0; i < MESSAGES; ++i)
            texts.push_back(i % 2 ? R"({"msg":{"kind":"unread","n":)" + std::to_string(i) + "}}"
                                  : R"({"msg":{"kind":"favicon","url":"data:image/png;base64,)" +
                                        std::string(5000, 'A') + std::to_string(i) + R"("}})");
    }
    ~Sample()
    {
        service_views_record(app).timer.stop();
        system.sim_loop().stop_thread();
    }
};

void dispatch_beside_intake(benchmark::State& st)
{
    Sample s;
    PairedRow row;
    for (auto _ : st) {
        row = run_paired(
            "10,000 favicon/unread messages read and dispatched", "read alone", PAIRED_ROUNDS,
            [&] {
                for (const auto& text : s.texts) {
                    auto msg = bridge::read_bridge_args(text);
                    if (!msg)
                        std::abort();
                    commands::dispatch_bridge_msg(s.app, "svc-a", *msg, ORIGIN);
                }
            },
            [&] {
                for (const auto& text : s.texts) {
                    auto msg = bridge::read_bridge_args(text);
                    benchmark::DoNotOptimize(msg);
                }
            });
    }
    st.counters["ours_us_per_message"] = row.ours.median * 1000 / MESSAGES;
    st.counters["base_us_per_message"] = row.base.median * 1000 / MESSAGES;
    report(st, row);
}
BENCHMARK(dispatch_beside_intake)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
