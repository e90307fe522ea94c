#include "services/service_hold.h"

#include "shell/app.h"
#include "shell/shared.h"

#include <utility>

namespace ombrix {

ServiceHold::ServiceHold(App& app, std::string service_id) : m_app(&app), m_service_id(std::move(service_id)) {}

ServiceHold::ServiceHold(ServiceHold&& other) noexcept
    : m_app(std::exchange(other.m_app, nullptr)), m_service_id(std::move(other.m_service_id))
{
}

ServiceHold::~ServiceHold()
{
    if (!m_app)
        return;
    auto& shared = m_app->shared();
    auto guard = shared.lock();
    shared.building.erase(m_service_id);
}

std::optional<ServiceHold> hold_idle_service(App& app, const std::string& service_id)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    // Looked up under the lock, as the view loader does: a build registers its view before it leaves the set.
    if (shared.building.contains(service_id) || app.system().webview("svc-" + service_id))
        return std::nullopt;
    shared.building.insert(service_id);
    return std::optional<ServiceHold>(std::in_place, app, service_id);
}

} // namespace ombrix
