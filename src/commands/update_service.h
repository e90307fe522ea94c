#pragma once

// update_service: the chrome sends a service's whole record back after any change of its settings. The
// record is checked, stored in place of the one with the same id (keeping what other commands own), and
// the running view is brought in line: rebuilt when something fixed at build time changed, else muted or
// unmuted at once.

#include "commands/command_table.h"
#include "services/service_runtime.h"
#include "state/app_state.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {
class App;
}

namespace ombrix::commands {

struct AreaCalls;

inline constexpr std::string_view OLD_SESSION_CLOSING = "The old session is still closing. Try again in a moment.";
inline constexpr std::string_view UNKNOWN_SERVICE = "unknown service";
// The answer when the blocking job stopped on a fault instead of returning.
inline constexpr std::string_view UPDATE_JOB_FAILED = "The change could not be finished. Try again.";

// The record that was replaced and the one stored in its place.
struct StoredUpdate {
    Service before;
    Service after;
};

// Under the caller's hold of the state lock: settles the shortcut, carries over the fields other commands
// own, replaces the stored record in place. "unknown service" leaves the state as it was.
std::expected<StoredUpdate, std::string> store_service_update(AppState& state, Service incoming);

// The fields a loaded view is built with: any difference means the view must be rebuilt.
bool needs_view_rebuild(const Service& before, const Service& after);

// The whole update step; blocking (it waits for the main thread), never on the main thread or with the
// state lock held.
std::expected<Service, std::string> apply_service_update(App& app, AreaCalls& areas, Service incoming);

// Main thread: the view's sound follows the service's own switch or the app-wide mute.
void apply_mute_state(App& app, const std::string& id);

// The services whose view was built with developer tools that their record no longer allows.
std::vector<std::string> devtools_to_withdraw(const AppState& state, const RuntimeMap& runtimes);

Answer update_service(CommandContext& ctx);

} // namespace ombrix::commands
