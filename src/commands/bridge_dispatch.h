#pragma once

// Where a page's message goes once the intake has read it: to the handler of its kind, after the checks
// that hold for every kind (a service view sent it; a frame of another site may only notify and report
// that capture or a draft began).

#include "bridge/bridge_handlers.h"
#include "bridge/bridge_msg.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace ombrix {
class App;
}

namespace ombrix::commands {

using BridgeSender = bridge::PageSender;
using BridgeHandler = std::function<void(App&, const BridgeSender&, const bridge::BridgeMsg&)>;
using BridgeHandlers = std::array<BridgeHandler, std::variant_size_v<bridge::BridgeMsg>>;

// A frame of another site may send only these; everything else of it is dropped without a word.
bool foreign_frame_may_send(const bridge::BridgeMsg& msg);

// The kinds pages send all the time whose handlers take only short holds of the state lock and reach the
// views and the chrome on the main thread directly or by posting: no file, no log line, no toast, no other
// process, no wait for another thread. Their calls are handled on the main thread.
bool handled_on_main(const bridge::BridgeMsg& msg);

// Every kind's handler in this build.
BridgeHandlers bridge_handlers();

// Drops messages of views that are not service views, classes the frame, and hands the message to its
// kind's handler. Runs on the main thread or a task (it asks the main thread for the view's address).
void dispatch_bridge_msg(App& app, const BridgeHandlers& handlers, const std::string& label,
                         const bridge::BridgeMsg& msg, const std::optional<std::string>& origin);
// With bridge_handlers().
void dispatch_bridge_msg(App& app, const std::string& label, const bridge::BridgeMsg& msg,
                         const std::optional<std::string>& origin);

} // namespace ombrix::commands
