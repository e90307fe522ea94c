#pragma once

// The page's end of the command channel: a script that WebKit runs before any script of a page's main frame,
// and the names it shares with the backend.

#include <string_view>

namespace ombrix::platform::gtk {

// window.webkit.messageHandlers.<name>: the script message handler with reply behind invoke().
inline constexpr std::string_view MESSAGE_HANDLER_NAME = "ombrix";

// Defines the host object (platform/host_object.h says what pages see). A call reaches the backend as the one
// text "<name>\0<args as JSON text>" (read by read_call); the answer is the text {"ok": <JSON>} or {"error": "<text>"}.
std::string_view host_object_script();

// The function body the backend runs in a page to deliver one event; its arguments are `event` and `payload`
// (the payload as JSON text).
std::string_view deliver_event_body();

} // namespace ombrix::platform::gtk
