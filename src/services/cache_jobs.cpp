/*
 * Trims oversized disk caches of ready services and writes the start-up line of the log. The trim
 * copies the ids of the ready services under the state lock, then measures and clears each one
 * without holding it, asking again before each costly step whether the service may be touched. The
 * start-up line is gathered the same way: settings are counted under the lock, machine facts are
 * read after it, and one formatter turns them into text.
 */
#include "services/cache_jobs.h"

#include "base/log.h"
#include "services/data_stores.h"
#include "services/runtime_records.h"
#include "services/service_restart.h"
#include "services/sleep.h"
#include "services/wake.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace ombrix {

namespace {

constexpr std::uint64_t MIB = 1ULL << 20;

// The limit is for the folders together: 40 MiB and 30 MiB make 70 MiB and are over it, while
// exactly 64 MiB is not. Stops at the first folder that takes the sum past the limit.
bool cache_over_limit(const std::vector<std::filesystem::path>& folders)
{
    std::uint64_t total = 0;
    for (const auto& folder : folders) {
        total += folder_size(folder, CODE_CACHE_LIMIT);
        if (total > CODE_CACHE_LIMIT)
            return true;
    }
    return false;
}

} // namespace

// A missing record counts as blocked. The lock is released before is_active_service is asked.
bool cache_trim_blocked(App& app, const std::string& service_id)
{
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        auto* record = runtime_entry(shared.runtimes, service_id);
        if (!record || record->status != ViewState::ready || record->capturing || record->sharing)
            return true;
    }
    return is_active_service(app, service_id);
}

void trim_session_caches(App& app)
{
    app.trace("trim session caches");
    std::vector<std::string> ready;
    std::uint32_t skipped = 0;
    std::uint32_t trimmed = 0;
    std::uint32_t failed = 0;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        for (const auto& [id, record] : shared.runtimes)
            if (record.status == ViewState::ready)
                ready.push_back(id);
        // Services that are not ready count as skipped from the start; those that turn blocked
        // later are added to them.
        skipped = static_cast<std::uint32_t>(shared.runtimes.size() - ready.size());
    }
    for (const auto& id : ready) {
        // The engine names the folders of its disk cache; a private or removed service has none.
        std::vector<std::filesystem::path> folders;
        // Without a store folder the list stays empty, its size is 0, and the service is passed
        // over without being counted.
        if (auto store = service_store_folder(app, id))
            folders = app.system().disk_cache_folders(*store);
        if (cache_trim_blocked(app, id)) {
            ++skipped;
            continue;
        }
        if (!cache_over_limit(folders))
            continue;
        // Asked a second time because measuring the folders takes a while, in which the user may
        // have brought the service to the stage.
        if (cache_trim_blocked(app, id)) {
            ++skipped;
            continue;
        }
        if (!service_webview(app, id)) {
            ++failed;
            continue;
        }
        // The label has to match the one create_service_view gives the view.
        if (clear_disk_cache(app, "svc-" + id))
            ++trimmed;
        else
            ++failed;
    }
    // A run that only skipped services writes nothing.
    if (trimmed + failed > 0)
        log_line(fmt::format("session cache trim: {} trimmed, {} skipped, {} failed", trimmed, skipped, failed));
}

std::string startup_line_text(const StartupFacts& f)
{
    return fmt::format("start: Ombrix 0.1.0, {}, {}, {}, {} cores; {} services ({} on, {} keep-awake), background "
                       "cap {}, sleep after {} min, hardware acceleration {}{}",
                       f.os, f.engine, f.memory, f.cores, f.services, f.enabled, f.keep_awake, f.max_background,
                       f.hibernate_after_minutes, f.hardware_acceleration ? "on" : "off",
                       f.safe_mode ? ", safe mode" : "");
}

void log_startup_line(App& app)
{
    StartupFacts facts;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        const auto& state = shared.state;
        facts.services = state.services.size();
        for (const auto& s : state.services) {
            facts.enabled += s.enabled ? 1 : 0;
            // A service that is switched off does not count as keep-awake, whatever its own
            // setting says.
            facts.keep_awake += s.enabled && s.keep_awake ? 1 : 0;
        }
        facts.hibernate_after_minutes = state.settings.hibernate_after_minutes;
        facts.max_background = state.settings.max_background;
        facts.hardware_acceleration = state.settings.hardware_acceleration;
    }
    auto memory = memory_status(app);
    // 17,179,869,184 bytes are shown as 16384 MiB.
    facts.memory = memory ? fmt::format("{} MiB", memory->total_physical / MIB) : std::string("memory unknown");
    facts.cores = app.system().logical_processors();
    auto platform = app.system().platform_facts();
    facts.os = std::move(platform.os);
    facts.engine = std::move(platform.engine);
    facts.safe_mode = app.safe_mode();
    std::string line = startup_line_text(facts);
    // Logged before the text is moved into the log's stored start-up line.
    log_line(line);
    (void)process_log().set_startup_line(std::move(line));
}

} // namespace ombrix
