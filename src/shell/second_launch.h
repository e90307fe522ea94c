#pragma once

// Later launches of the program, handed to the running one, and the open requests of "--service" and
// "--open" (also read from the first instance's own command line at start).

#include "base/url.h"
#include "platform/single_instance.h"
#include "shell/open_request.h"
#include "state/app_state.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::string_view SINGLE_INSTANCE_ID = "app.ombrix.desktop.SingleInstance";
inline constexpr std::size_t MAX_OPEN_ADDRESS_BYTES = 2048; // refused from this length on
inline constexpr int SECOND_LAUNCH_CHECKS = 100;
inline constexpr std::chrono::milliseconds SECOND_LAUNCH_CHECK_GAP{100};

// The value of the first "--flag value" or "--flag=value" after the program's path. An argument that
// starts with the flag and goes on with anything but "=" is skipped; the flag as the last argument gives
// none.
std::optional<std::string> flag_value(std::span<const std::string> args, std::string_view flag);

// An http or https address with a host, no user name or password, given in fewer than 2,048 bytes;
// white space around it is ignored.
std::optional<Url> parse_http_url(std::string_view text);

// The id of the enabled service named by "--service": an exact id first, then a name equal when both
// are lower-cased.
std::optional<std::string> match_service_arg(const std::vector<Service>& services, std::span<const std::string> args);

// The request made from "--open", with the service chosen to show it. Logs a refused address.
std::optional<OpenRequest> open_request_from_args(const AppState& state, std::span<const std::string> args);

// The active workspace after showing a service in `service_workspaces`: none when it stays as it is, else
// the new value (a workspace id, or none when no workspace holds the service).
std::optional<std::optional<std::string>> workspace_for_service(const std::vector<Workspace>& workspaces,
                                                                const std::vector<std::string>& service_workspaces,
                                                                const std::optional<std::string>& active);

// Makes `service_id` the active service, with its workspace. Under the state lock.
void activate_service(AppState& state, const std::string& service_id);

// The single-instance handler (main thread).
void on_second_instance(App& app, platform::SecondLaunch launch);
void handle_second_launch(App& app, const std::vector<std::string>& args);

// The navigate payloads of the open requests.
std::string navigate_service_payload(std::string_view id);
std::string navigate_open_payload(const OpenRequest& request);

} // namespace ombrix
