/*
 * Works in two steps: it picks the ids while holding the shared lock, then calls sleep_service for
 * each after the block has released it.
 */
#include "services/hibernate_inactive.h"

#include "services/sleep.h"
#include "shell/app.h"
#include "shell/restart.h"
#include "shell/shared.h"

#include <string>
#include <vector>

namespace ombrix {

void hibernate_inactive_worker(App& app)
{
    auto& shared = app.shared();
    std::vector<std::string> to_sleep;
    {
        auto guard = shared.lock();
        for (const auto& [id, record] : shared.runtimes) {
            if (!record.loaded() || (shared.state.active_service && *shared.state.active_service == id))
                continue;
            // A runtime without a matching service has no keep-awake setting, so only the busy
            // check can spare it.
            const Service* service = find_service(shared.state.services, id);
            // service_is_busy counts a recent draft as busy too.
            if ((service && service->keep_awake) || service_is_busy(app, shared, id, record))
                continue;
            to_sleep.push_back(id);
        }
    }
    for (const auto& id : to_sleep)
        (void)sleep_service(app, id, SleepMode::background);
}

} // namespace ombrix
