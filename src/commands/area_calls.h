#pragma once

// What the command bodies call in other areas, gathered in one record that the layer is made with:
// live_area_calls() gives the running program's operations, and tests replace entries to watch the calls.

#include "bridge/bridge_msg.h"
#include "commands/service_view_navigation.h"
#include "state/settings.h"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {
class App;
}

namespace ombrix::commands {

// Whether Windows Hello can verify the user, as the first check of this run found; unknown until then.
enum class HelloAvailability { unknown, available, not_available };

// The outcome of the update checks. Times are Windows file times (100 ns ticks since 1601-01-01 UTC).
struct UpdateCheckStatus {
    std::optional<std::uint64_t> last_success;
    // Set while checks fail: since when, and the failure's short text when it has one.
    std::optional<std::uint64_t> failing_since;
    std::optional<std::string> failure;
};

// The last update whose signature was verified.
struct UpdateSignedWith {
    std::string version;
    bool second_key = false;
    std::array<std::uint8_t, 8> key_id{};
};

struct AreaCalls {
    // --- service views
    std::shared_ptr<ServiceViewNavigation> views;
    // Keeps at most `maxBackground` sleepable services awake and applies the sleep-on-leave rule.
    std::function<void(App&)> enforce_awake_limit;
    // One pass over the services whose last load failed; runs on a thread of its own.
    std::function<void(App&)> retry_failed_pages;
    // The coalesced refresh of the window title and the tray's check items; never waits.
    std::function<void(App&)> schedule_title_refresh;
    // Rebuilds a service's view from its stored record (nothing when it has no view); the error text of a
    // failed load.
    std::function<std::expected<void, std::string>(App&, const std::string& id)> restart_service;
    // Puts the service to sleep whatever it is doing; false when it had nothing to put to sleep.
    std::function<bool(App&, const std::string& id)> sleep_service;
    // Drops the id from the memory hold-back lists.
    std::function<void(App&, const std::string& id)> clear_memory_holds;
    // Before a private service is made non-private: its old non-private session goes, from disk and from
    // the browser; the refusal while it is still in use.
    std::function<std::expected<void, std::string>(App&, const std::string& id)> reset_data_store;
    // After a service was made private: deletes its old web data in the background (starts its own thread).
    std::function<void(App&, const std::string& id)> delete_old_session;
    // Forgets the service's kept notifications and their toasts.
    std::function<void(App&, const std::string& id)> forget_service_notifications;
    // Forgets the service's saved download history and retry records; live downloads go on.
    std::function<void(App&, const std::string& id)> forget_service_downloads;
    // Sends the shortcut keys to every page again.
    std::function<void(App&)> push_keys_to_pages;

    // --- chrome views: applies each changed field to the running program; answers the services whose
    // views it rebuilds.
    std::function<void(App&, const Settings& now, const Settings& before)> apply_settings;

    // --- page bridge
    // Acts on a message a page sent through the bridge: the sending view's label and the origin of the
    // sending frame, absent when the engine gave none. Runs on a command task.
    std::function<void(App&, const std::string& label, const bridge::BridgeMsg& msg,
                       const std::optional<std::string>& origin)>
        dispatch_bridge_msg;
    // Drops the kept notifications of services that are gone or hide their text, and their toasts.
    std::function<void(App&)> prune_notifications;
    // What service pages reported of passkey support: none until one has reported.
    std::function<std::optional<bool>()> passkey_report;

    // --- app lock
    // What is known of Windows Hello now, without asking the system.
    std::function<HelloAvailability(App&)> hello_availability;

    // --- updater
    std::function<UpdateCheckStatus()> update_check_status;
    std::function<std::optional<UpdateSignedWith>()> update_signed_with;
    std::function<std::optional<std::string>()> staged_version;
};

AreaCalls live_area_calls();

} // namespace ombrix::commands
