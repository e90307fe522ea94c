// The import of a backup text on any bytes, into a state that already holds services, workspaces and a
// removal waiting for its data to be deleted. A text the backup reader takes is planned under each choice:
// the preview sums up exactly what "everything" does; the services present stay first and in order; every
// added one is counted, asks again for its permissions and runs no script until switched on; "without"
// brings no extras and leaves the settings; the installation's own settings never change; the answer is
// one JSON object; and the merged state is one the app can store and read back.

#include "fuzz_support.h"

#include "backup/backup_merge.h"
#include "backup/import_plan.h"
#include "base/json.h"
#include "state/app_state.h"
#include "state/parse_backup.h"
#include "state/read_app_state.h"

#include <cstdint>
#include <string>

namespace {

using namespace ombrix;
using fuzz::require;

constexpr std::uint64_t NOW = 1'765'972'800'000;

AppState current_state()
{
    AppState state;
    state.settings = settings_default();
    state.settings.download_dir = "/home/me/Downloads";
    state.settings.lock_after_minutes = 5;
    for (const char* id : {"a", "b"}) {
        Service s;
        s.id = id;
        s.recipe_id = "custom";
        s.name = id;
        s.url = std::string("https://") + id + ".example.com/";
        s.workspace_ids = {"w"};
        state.services.push_back(std::move(s));
    }
    Workspace w;
    w.id = "w";
    w.name = "Work";
    w.color = "#336699";
    state.workspaces.push_back(std::move(w));
    state.pending_deletes = {"gone"};
    return state;
}

bool same_installation(const Settings& a, const Settings& b)
{
    return a.download_dir == b.download_dir && a.lock == b.lock && a.lock_after_minutes == b.lock_after_minutes &&
           a.hardware_acceleration == b.hardware_acceleration && a.launch_at_login == b.launch_at_login &&
           a.lock_on_session_lock == b.lock_on_session_lock && a.lock_hello == b.lock_hello &&
           a.extensions_on == b.extensions_on && a.extensions == b.extensions &&
           a.extension_installs == b.extension_installs;
}

std::expected<PlannedImport, std::string> plan(const AppState& current, const ParsedBackup& parsed, ImportChoice choice)
{
    return plan_import(current, choice, [&](const AppState& now, AppState& merged, ImportSummary& summary) {
        merge_backup(now, merged, parsed, summary, NOW);
    });
}

void check_plan(const AppState& current, const PlannedImport& p, ImportChoice choice)
{
    const auto& merged = p.merged;
    const auto& summary = p.summary;
    require(merged.services.size() == current.services.size() + summary.services, "every added service is counted");
    for (std::size_t i = 0; i < current.services.size(); ++i)
        require(merged.services[i].id == current.services[i].id, "the services present stay first and in order");
    require(summary.added.size() <= MAX_LISTED_ADDED && summary.added.size() <= summary.services,
            "at most twenty added services are listed");
    require(summary.extras <= summary.services, "extras are counted among the added services");
    require(same_installation(merged.settings, current.settings), "the installation's own settings stay");
    for (std::size_t i = current.services.size(); i < merged.services.size(); ++i) {
        const Service& s = merged.services[i];
        require(s.media == Permission::ask && s.screen == Permission::ask && s.location == Permission::ask,
                "an added service asks again");
        require(s.devtools != true && s.extensions.empty(), "an added service has no tools or extensions");
        require(!s.script || s.script_off, "an added script starts switched off");
        require(s.id != "gone", "no service lands in a store about to be deleted");
        if (choice == ImportChoice::without)
            require(!s.css && !s.script && !s.user_agent && s.open_hosts.empty(), "without brings no extras");
    }
    if (choice == ImportChoice::without)
        require(merged.settings == current.settings && summary.settings.empty(), "without leaves the settings");
    auto answer = json::parse(import_summary_json(summary));
    require(answer.has_value() && answer->is_object(), "the summary is one JSON object");
    auto stored = read_app_state(state_json_compact(merged));
    require(stored.has_value(), "the merged state can be stored and read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto parsed = parse_backup_with_settings(fuzz::as_text(data, size), NOW);
    if (!parsed)
        return 0;
    const AppState current = current_state();
    auto preview = plan(current, *parsed, ImportChoice::preview);
    auto everything = plan(current, *parsed, ImportChoice::everything);
    auto without = plan(current, *parsed, ImportChoice::without);
    require(preview.has_value() == everything.has_value() && preview.has_value() == without.has_value(),
            "the limits refuse every choice alike");
    if (!preview)
        return 0;
    require(preview->summary == everything->summary, "the preview is the summary of everything");
    require(without->summary.services == everything->summary.services, "without adds the same services");
    check_plan(current, *preview, ImportChoice::preview);
    check_plan(current, *everything, ImportChoice::everything);
    check_plan(current, *without, ImportChoice::without);
    return 0;
}
