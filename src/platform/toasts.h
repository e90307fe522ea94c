#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// A button of a toast: a click reports `argument`.
struct ToastAction {
    std::string argument;
    std::string content;
    bool operator==(const ToastAction&) const = default;
};

// The service a toast comes from, shown above its text.
struct ToastHeader {
    std::string id;
    std::string name;
    bool operator==(const ToastHeader&) const = default;
};

struct Toast {
    std::string title;
    std::string body;
    bool silent = false;
    std::optional<std::string> image_path;
    std::optional<std::string> launch_argument;
    // A shown toast replaces an earlier one with the same tag and group.
    std::string tag;
    std::string group;
    std::vector<ToastAction> actions;
    std::optional<ToastHeader> header;
    // The same toast as the document of a Windows toast; a backend that builds its toast from the fields
    // above keeps it only as a record.
    std::string document;
};

// A click on a shown toast: its tag, and the argument of the button clicked, or "" for the toast itself.
using ToastClickHandler = std::function<void(const std::string& tag, const std::string& argument)>;

// The system's notifications of this application, shown under its application identity.
class Toasts {
public:
    virtual ~Toasts() = default;

    // The identity under which the toasts are shown.
    virtual std::string app_id() = 0;

    virtual std::expected<void, std::string> show(const Toast& toast) = 0;

    // Whether shown toasts can carry buttons and report clicks; without, a toast shows its text only. May ask
    // the notification server.
    virtual bool supports_actions() { return false; }
    // The one receiver of clicks, on the main thread, replacing any earlier one. Any thread.
    virtual void set_click_handler(ToastClickHandler handler) { (void)handler; }
    // Takes an earlier toast with this tag and group out of the system's notification history.
    virtual std::expected<void, std::string> remove(std::string_view tag, std::string_view group) = 0;
    virtual std::expected<void, std::string> remove_group(std::string_view group) = 0;
    // The whole history of this application's toasts. May block for a while on a busy system.
    virtual std::expected<void, std::string> remove_all() = 0;
    // The desktop asks programs to keep their notifications to themselves (its own do-not-disturb, a
    // presentation). A failed query counts as not busy. May ask the notification server.
    virtual bool desktop_busy() { return false; }
};

} // namespace ombrix::platform
