#pragma once

#include <optional>
#include <string>

namespace ombrix {

// An address to show in a service: the id of the service chosen for it (none when no service fits) and
// the address as the URL parser writes it out.
struct OpenRequest {
    std::optional<std::string> service;
    std::string url;
    bool operator==(const OpenRequest&) const = default;
};

} // namespace ombrix
