/*
 * Brings the running views in line with the app-wide mute setting. The changes are worked out and
 * recorded under the state lock, then applied to the webviews after it is released.
 */
#include "services/mute_all.h"

#include "services/runtime_records.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <string>
#include <utility>
#include <vector>

namespace ombrix {

void apply_mute_all(App& app)
{
    std::vector<std::pair<std::string, bool>> noted;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        bool mute_all = shared.state.settings.mute_all;
        for (auto& [id, record] : shared.runtimes) {
            if (record.status == ViewState::hibernated)
                continue;
            const Service* service = find_service(shared.state.services, id);
            if (service && service->muted) {
                // The service's own switch takes over here: the mark is cleared without touching
                // the view, so lifting the app-wide mute later does not unmute it.
                record.muted_by_all = false;
                continue;
            }
            bool wanted = mute_all || (service && service->muted);
            if (wanted != record.muted_by_all) {
                record.muted_by_all = wanted;
                noted.emplace_back(id, wanted);
            }
        }
    }
    for (auto& [id, muted] : noted)
        if (auto view = app.system().webview("svc-" + id))
            (void)view->set_muted(muted);
}

} // namespace ombrix
