// A Ferdium import preview of the largest export that is read (300 services in 50 workspaces) beside the
// reading of a backup holding the same services and workspaces: the whole work before the state lock is
// taken, and the part done under it (the copy of the state and the mapping), which every other command
// waits for.

#include "backup/ferdium_export.h"
#include "backup/ferdium_mapping.h"
#include "state/app_state.h"
#include "state/parse_backup.h"
#include "state/settings.h"

#include "paired.h"

#include <cstdlib>
#include <string>

namespace {

using namespace ombrix;
using ombrix::bench::PairedRow;
using ombrix::bench::report;
using ombrix::bench::run_paired;

constexpr int ROUNDS = 15;
constexpr int SERVICES = 300;
constexpr int WORKSPACES = 50;
// A fixed time handed to parse_backup, so that every round reads the backup against the same
// moment whatever the clock says.
constexpr std::uint64_t NOW_MS = 1'766'000'000'000;

// Service i joins workspace i % 50, which gives each workspace six: the first lists f0, f50, f100,
// f150, f200 and f250.
std::string ferdium_text()
{
    json::Value services = json::Value::array();
    json::Value workspaces = json::Value::array();
    for (int w = 0; w < WORKSPACES; ++w)
        workspaces.push_back({{"name", "Workspace " + std::to_string(w)}, {"order", w}, {"services", json::Value::array()}});
    // The workspaces must all exist before this loop, since each service adds its id to one of
    // them by index.
    for (int i = 0; i < SERVICES; ++i) {
        const std::string id = "f" + std::to_string(i);
        services.push_back({{"serviceId", id},
                            {"name", "Service number " + std::to_string(i)},
                            {"recipeId", "franz-custom-website"},
                            {"settings",
                             {{"order", i},
                              {"customUrl", "https://app" + std::to_string(i) + ".example.com/inbox"},
                              {"isMuted", i % 2 == 0}}}});
        workspaces[std::size_t(i % WORKSPACES)]["services"].push_back(id);
    }
    return json::to_text(json::Value{{"services", services}, {"workspaces", workspaces}});
}

// Names, addresses, muted flags and the spread over workspaces follow ferdium_text, so both sides
// of the comparison read the same content. Change the two together.
std::string backup_text()
{
    AppState state;
    state.settings = settings_default();
    for (int w = 0; w < WORKSPACES; ++w)
        state.workspaces.push_back({"ws-" + std::to_string(w), "Workspace " + std::to_string(w), "#4f8cff", {}, {}, {}, {}});
    for (int i = 0; i < SERVICES; ++i) {
        Service s;
        s.id = "svc-" + std::to_string(i);
        s.recipe_id = "custom";
        s.name = "Service number " + std::to_string(i);
        s.url = "https://app" + std::to_string(i) + ".example.com/inbox";
        s.muted = i % 2 == 0;
        // Membership is written on both sides, the service's workspace_ids and the workspace's
        // order, and the two must agree.
        s.workspace_ids = {state.workspaces[std::size_t(i % WORKSPACES)].id};
        state.workspaces[std::size_t(i % WORKSPACES)].order.push_back(s.id);
        // The move comes last because the line above still reads s.id.
        state.services.push_back(std::move(s));
    }
    return backup_json(state);
}

// Holds no services or workspaces of its own, so after an import the merged state must count
// exactly 300 and 50.
AppState current_state()
{
    AppState state;
    state.settings = settings_default();
    return state;
}

void preview_beside_backup(benchmark::State& st)
{
    const std::string ferdium = ferdium_text();
    const std::string backup = backup_text();
    const AppState current = current_state();
    // Parsed once outside the timing for the second comparison, which measures only copy and
    // mapping; the first one parses the text anew in each round.
    auto parsed = parse_ferdium_export(ferdium);
    if (!parsed)
        std::abort();
    const auto read_backup = [&] {
        auto state = parse_backup(backup, NOW_MS);
        // A failed or short read would look like a fast one, so it ends the run instead of giving
        // a figure.
        if (!state || state->services.size() != SERVICES)
            std::abort();
        benchmark::DoNotOptimize(state);
    };
    PairedRow whole, held;
    for (auto _ : st) {
        whole = run_paired(
            "Ferdium preview, 300 services in 50 workspaces", "reading a backup of the same", ROUNDS,
            [&] {
                auto e = parse_ferdium_export(ferdium);
                if (!e)
                    std::abort();
                // The mapping writes into the state it is given, so each round starts from a fresh
                // copy and current stays untouched.
                AppState merged = current;
                FerdiumMapping summary = build_ferdium_import(*e, merged);
                if (merged.services.size() != SERVICES || merged.workspaces.size() != WORKSPACES)
                    std::abort();
                benchmark::DoNotOptimize(summary);
            },
            read_backup);
        held = run_paired(
            "Ferdium preview under the state lock (copy and mapping)", "reading a backup of the same", ROUNDS,
            [&] {
                AppState merged = current;
                FerdiumMapping summary = build_ferdium_import(*parsed, merged);
                benchmark::DoNotOptimize(summary);
            },
            read_backup);
    }
    report(st, whole);
    st.counters["held_median"] = held.ours.median;
    ombrix::bench::keep(held);
}
// One iteration is enough because run_paired repeats the work itself; with more, whole and held
// would keep only the last result.
BENCHMARK(preview_beside_backup)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
