#pragma once

// Sending a service's status to the chrome (`runtime`): at once, or throttled to one every STATUS_SPACING.
// The senders take the state lock themselves and call into no view and send nothing while they hold it.

#include "services/service_runtime.h"
#include "shell/shared.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

inline constexpr std::chrono::milliseconds STATUS_SPACING{250};

struct StatusChange {
    std::string id;
    bool update_pill = false;
    std::string text;
};

// Under the caller's hold of the state lock: the pill check and the favicon check on the live record, and
// its status text; none when the service has no record.
std::optional<StatusChange> take_status_change(Shared& shared, std::string_view id);

// After the lock: the toolbar when the change asks for it, then the `runtime` event.
void emit_status_change(App& app, const StatusChange& change);

// The window title, the tray's menu and the unread badges; never fails for the caller. Not with the state
// lock held.
void refresh_badges(App& app);

// Sends `copy`, a record copied under the lock at the time of a change, at once.
void emit_service_status(App& app, const ServiceRuntime& copy);

// Sends the record's status at most once per STATUS_SPACING; a request in between is carried by one job on
// the timer thread.
void emit_status_throttled(App& app, std::string_view id);

// Moves a live view of generation `generation` between loading and ready (a settled view stays ready); sends
// the status when it changed.
void set_view_state(App& app, std::string_view id, std::uint32_t generation, ViewState state);

} // namespace ombrix
