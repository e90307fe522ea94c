/*
 * Builds the JSON answer on extension support, the extensions of each service and the reach of
 * each installed one. It works in three steps: copy what is needed from the shared state under its
 * lock, read the manifests from disk without the lock, then write the JSON from the copies.
 */
#include "extensions/extensions_status.h"

#include "extensions/extension_reach.h"
#include "extensions/extensions_folder.h"
#include "extensions/manifest.h"
#include "extensions/runtime_flag.h"
#include "platform/browser_extensions.h"
#include "services/create_view.h"
#include "shell/app.h"

#include <map>
#include <utility>
#include <vector>

namespace ombrix::extensions {

std::string extensions_status_json(App& app)
{
    std::map<std::string, std::vector<std::string>> per_service;
    std::vector<std::pair<std::string, std::string>> installed; // id, folder
    // Three states: true, false, and empty for not yet known, which is written as null.
    std::optional<bool> runtime_ok;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        runtime_ok = extensions_runtime_ok();
        const auto& extensions = shared.state.settings.extensions;
        for (const auto& s : shared.state.services) {
            // Private services are left out of the answer altogether, not listed as empty.
            if (s.is_private)
                continue;
            std::vector<std::string> names;
            for (const auto& id : s.extensions) {
                // An id without an installed record is skipped. A service left with no names gets
                // no entry in perService.
                auto e = std::ranges::find_if(extensions, [&](const Extension& x) { return x.id == id; });
                if (e != extensions.end())
                    names.push_back(e->name);
            }
            if (!names.empty())
                per_service[s.id] = std::move(names);
        }
        for (const auto& e : extensions)
            installed.emplace_back(e.id, e.folder);
    }
    auto folder = extensions_dir(app);
    std::map<std::string, ReachSummary> reach;
    for (const auto& [id, name] : installed) {
        // When the folder name is refused or the manifest can't be read, the summary stays at its
        // default, so the id still appears under "reach".
        ReachSummary summary;
        if (auto path = join_extension_folder(folder, name))
            if (auto manifest = read_manifest(*path))
                summary = reach_of_manifest(*manifest);
        reach[id] = std::move(summary);
    }

    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    // An engine without extensions is known to be unable from the start, before any profile was asked.
    auto* engine = app.system().browser_extensions();
    bool supported = engine && engine->supported();
    // Overrides whatever was read above: with no support the answer is false, never null.
    if (!supported)
        runtime_ok = false;
    w.field("supported", supported);
    w.key("runtimeOk");
    if (runtime_ok)
        w.boolean(*runtime_ok);
    else
        w.null();
    w.key("perService");
    w.begin_object();
    // The maps are ordered, so services and ids are written sorted by id; the names keep the order
    // of the service's own list.
    for (const auto& [id, names] : per_service) {
        w.key(id);
        w.begin_array();
        for (const auto& n : names)
            w.string(n);
        w.end_array();
    }
    w.end_object();
    w.key("reach");
    w.begin_object();
    for (const auto& [id, summary] : reach) {
        w.key(id);
        write_reach(w, summary);
    }
    w.end_object();
    w.end_object();
    return out;
}

} // namespace ombrix::extensions
