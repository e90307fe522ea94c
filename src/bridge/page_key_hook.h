#pragma once

// The native key path: every key event of the chrome's view, a service's view or a popup, before its page and
// the engine see it. It takes the application's own keys (put away, mute, do not disturb, full screen, the
// find bar's keys) from the page, switches the engine's own accelerators off for keys the application uses,
// and records the shortcut-like presses of service pages for the page path to match.

#include "platform/webview.h"

#include <optional>
#include <string>

namespace ombrix {

class App;

struct KeyContext {
    // None for the chrome's view.
    std::optional<std::string> service_id;
    bool popup = false;
};

// The context of a view by its label: "chrome", "svc-<id>" or "popup-<id>-<n>"; none for any other view.
std::optional<KeyContext> key_context_of(std::string_view label);

// Main thread.
platform::KeyAnswer on_accelerator_key(App& app, const KeyContext& context, platform::WebView& view,
                                       const platform::KeyPress& key);

// Whether Ctrl+Shift+M or Ctrl+Shift+D stays with the page because its service is in a call; the first such
// key of a call says so in a notice.
bool call_keeps_key(App& app, const std::string& service_id, std::string_view own_action, bool key_down);

// Gives the view's key events to the page keyboard handling first.
void add_accelerator_key_handler(platform::WebView& view, App& app);

} // namespace ombrix
