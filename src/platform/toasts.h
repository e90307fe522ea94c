#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

struct Toast {
    std::string title;
    std::string body;
    bool silent = false;
    std::optional<std::string> image_path;
    std::optional<std::string> launch_argument;
    // A shown toast replaces an earlier one with the same tag and group.
    std::string tag;
    std::string group;
};

// The system's notifications of this application, shown under its application identity.
class Toasts {
public:
    virtual ~Toasts() = default;

    // The identity under which the toasts are shown.
    virtual std::string app_id() = 0;

    virtual std::expected<void, std::string> show(const Toast& toast) = 0;
    // Takes an earlier toast with this tag and group out of the system's notification history.
    virtual std::expected<void, std::string> remove(std::string_view tag, std::string_view group) = 0;
    virtual std::expected<void, std::string> remove_group(std::string_view group) = 0;
    // The whole history of this application's toasts. May block for a while on a busy system.
    virtual std::expected<void, std::string> remove_all() = 0;
};

} // namespace ombrix::platform
