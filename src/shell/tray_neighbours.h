#pragma once

// What the tray, the badges and the theme call in the areas built after the shell: one declaration
// each. Each body is a stand-in marked TODO that does nothing it does not say; the owning area replaces
// it with the real operation under the same name.

#include "platform/webview.h"
#include "state/settings.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace ombrix {

class App;

// --- app lock

// Locks the app when a lock password is set and it is not locked yet (src/lock).
void lock_now(App& app, bool by_hand);

// --- notifications

// With a kind ("hour", "hours3", "morning", "tomorrow") pauses notifications until the end of that pause;
// without one ends the pause.
std::expected<void, std::string> pause_until(App& app, std::optional<std::string> kind);

// --- service views

// Puts every loaded service but the active one to sleep (keep-awake, busy and drafting ones excepted).
void hibernate_inactive_worker(App& app);

struct ReloadProgress {
    std::uint32_t done = 0;
    std::uint32_t total = 0;
};
struct ReloadQueued {
    std::uint32_t queued = 0;
    std::uint32_t left = 0; // open services left alone because they are busy
};
// Starts reloading every open service that is not busy on a thread of its own; the running reload's
// progress when one runs already (src/services/reload.cpp).
std::expected<ReloadQueued, ReloadProgress> reload_services(App& app);

// The foreground window belongs to this process and "main" has the focus. Any thread (src/services).
bool app_is_foreground(App& app);

// Posts the web view's zoom factor to the main thread.
std::expected<void, std::string> set_webview_zoom(App& app, std::shared_ptr<platform::WebView> view, double zoom);

// --- page script

// Hands every loaded service page the keys it must leave to the application, and the key map (src/bridge).
void push_keys_to_pages(App& app);

} // namespace ombrix
