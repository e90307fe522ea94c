#pragma once

// A service kept out of the view loader while its data on disk is worked on: its id sits in the building set,
// so that no view opens on files that are being deleted, and a view asked for meanwhile is built afterwards.

#include <optional>
#include <string>

namespace ombrix {

class App;

// The id stays in the building set for the life of the hold, whatever path the holder leaves by.
class ServiceHold {
public:
    ServiceHold(App& app, std::string service_id);
    ~ServiceHold();
    ServiceHold(const ServiceHold&) = delete;
    ServiceHold& operator=(const ServiceHold&) = delete;
    ServiceHold(ServiceHold&& other) noexcept;
    ServiceHold& operator=(ServiceHold&&) = delete;

    const std::string& service_id() const { return m_service_id; }

private:
    App* m_app;
    std::string m_service_id;
};

// Under one holding of the state lock: none when a view of the service exists or is being built; otherwise
// puts the id into the building set and answers the hold that takes it out again.
std::optional<ServiceHold> hold_idle_service(App& app, const std::string& service_id);

} // namespace ombrix
