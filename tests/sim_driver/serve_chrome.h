#pragma once

// `ombrix-sim --serve-chrome`: the chrome's assets and its command channel over HTTP on 127.0.0.1, so that a
// browser drives the real chrome against the real core. The entry page gets a classic script,
// /__ombrix/host.js, ahead of its own module; that script defines the host object over POST /__ombrix/invoke
// and the event stream GET /__ombrix/events. Calls are made as the view `chrome` with the program's own
// origin. Requests whose Host or Origin is not this server are refused.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace ombrix::sim_driver {

using HttpReply = std::function<void(std::expected<std::string, std::string> answer)>;

struct ServeHooks {
    // On the driver's main thread: one call of the page's host object.
    std::function<void(std::string name, std::string args_json, HttpReply reply)> invoke;
    // On the driver's main thread: one line of standard input, as without the server.
    std::function<void(const std::string& line)> handle_line;
    // Runs the program's jobs until it is quiet again.
    std::function<void()> settle;
    // True once the program has ended.
    std::function<bool()> ended;
    // Takes what to call, from any thread, once the program ends: an end on a background thread (an installer
    // started) must wake the loop that waits for the next line or call.
    std::function<void(std::function<void()> wake)> watch_end;
};

// Serves until standard input ends or the program ends. Prints {"serving":"http://127.0.0.1:<port>/"} first.
void serve_chrome(ServeHooks hooks);

// Hands an event sent to a view on to the pages connected to the event stream (only those of `chrome`).
void forward_chrome_event(std::string_view label, std::string_view event, std::string_view payload_json);

// The entry page with the host script put in front of its first script.
std::string with_host_script(std::string_view html);

// Whether a request's Host and Origin headers name this server ("127.0.0.1:<port>"); an Origin is required
// when `origin_required`.
bool request_is_local(std::string_view host, std::string_view origin, bool origin_required, unsigned short port);

} // namespace ombrix::sim_driver
