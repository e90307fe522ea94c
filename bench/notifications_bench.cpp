// One page sending 1,000 notifications within a second of the simulated clock: the core's time per
// notification (the switches, the quiet rules, the pace under the state lock, the held one replaced), and how
// many toasts that burst leaves on the desktop (the first and the newest, a second later).

#include "bridge/page_notification.h"
#include "platform/sim/sim_system.h"
#include "services/runtime_records.h"
#include "services/service_views_record.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace ombrix;
using namespace std::chrono_literals;

constexpr int NOTIFICATIONS = 1000;

struct Sample {
    platform::sim::SimSystem system{std::unexpected(std::string("no home folder in benchmarks"))};
    App app{system};
    std::shared_ptr<Shared> shared;

    Sample()
    {
        SharedSetup setup;
        Service s;
        s.id = "a";
        s.name = "Mail";
        s.url = "https://a.example.com/";
        setup.state.services.push_back(s);
        setup.started = system.clock().monotonic();
        setup.clock = &system.clock();
        setup.saving = false;
        shared = std::make_shared<Shared>(std::move(setup));
        app.register_shared(shared);
        if (!system.create_window({.label = "main", .title = "Ombrix"}))
            std::abort();
        // The notification path asks the main thread about the window: a thread of its own runs the loop.
        system.sim_loop().start_thread();
    }
    ~Sample()
    {
        service_views_record(app).timer.stop();
        system.sim_loop().stop_thread();
    }
};

void burst_of_one_page(benchmark::State& st)
{
    std::size_t toasts = 0;
    double seconds = 0;
    for (auto _ : st) {
        Sample s;
        auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < NOTIFICATIONS; ++i) {
            show_page_notification(s.app, NotificationRequest{.service_id = "a",
                                                              .title = "Message " + std::to_string(i),
                                                              .body = "Hello there",
                                                              .page_number = static_cast<std::uint32_t>(i)});
            s.system.sim_clock().advance(1ms);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Let the held one show before the sample goes.
        while (background_threads_running() > 0) {
            s.system.sim_clock().advance(10ms);
            std::this_thread::yield();
        }
        toasts = s.system.sim_toasts().shown_ever().size();
    }
    st.counters["us_per_notification"] = seconds * 1e6 / (NOTIFICATIONS * static_cast<double>(st.iterations()));
    st.counters["toasts"] = static_cast<double>(toasts);
}
BENCHMARK(burst_of_one_page)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
