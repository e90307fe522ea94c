/*
 * Builds a filled state in memory, the same on every call, with workspaces first and then services
 * dealt out to them in turn. Membership is recorded in both the service and the workspace.
 */
#pragma once

// A state at the import limits: 2,000 services in 500 workspaces, shared by the benchmarks that compare with
// each other.

#include "state/app_state.h"
#include "state/settings.h"

#include <string>

namespace ombrix::bench {

inline AppState large_state()
{
    AppState state;
    state.settings = settings_default();
    for (int w = 0; w < 500; ++w) {
        Workspace ws;
        ws.id = "ws-" + std::to_string(w);
        ws.name = "Workspace " + std::to_string(w);
        ws.color = "#336699";
        state.workspaces.push_back(std::move(ws));
    }
    for (int i = 0; i < 2000; ++i) {
        Service s;
        s.id = "svc-" + std::to_string(i);
        s.recipe_id = "custom";
        s.name = "Service number " + std::to_string(i);
        s.url = "https://app" + std::to_string(i) + ".example.com/inbox";
        s.tile_color = "#aa5500";
        s.open_hosts = {"login.example.com", "cdn.example.net"};
        s.css = std::string(200, 'a');
        // Each workspace gets four services: ws-0 holds svc-0, svc-500, svc-1000 and svc-1500.
        auto& ws = state.workspaces[static_cast<std::size_t>(i % 500)];
        s.workspace_ids = {ws.id};
        ws.order.push_back(s.id);
        state.services.push_back(std::move(s));
    }
    // The active pair must belong together: svc-0 is in ws-0.
    state.active_workspace = "ws-0";
    state.active_service = "svc-0";
    return state;
}

} // namespace ombrix::bench
