#pragma once

// Locking the app (by hand, from the tray, on the session lock, after idle time) and unlocking it with the
// password under the attempt throttle.

#include "lock/blocking.h"

#include <expected>
#include <string>
#include <string_view>

namespace ombrix {
class App;
}

namespace ombrix::lock {

// {"on":…,"byHand":…}, the payload of the `lock` event.
std::string lock_event_json(bool on, bool by_hand);

// Clears `locked` and the attempt counters; when the flag was set, also gives the taskbar its live picture
// back, logs "unlocked", refreshes the title and tray and sends `lock` {on false}. True when it was set.
bool apply_unlock(App& app);

// The `unlock` command: true when unlocked (or not locked at all), false for a wrong password, or the
// throttle's refusal or the blocking job's failure. Runs on a command task.
std::expected<bool, std::string> unlock(App& app, const std::string& password, const RunBlocking& run);

// Posts the taskbar's preview of "main" hidden or shown again; nothing where the desktop cannot.
void set_taskbar_preview_hidden(App& app, bool hidden);

} // namespace ombrix::lock

namespace ombrix {

// Locks the app when a lock password is set and it is not locked yet.
void lock_now(App& app, bool by_hand);
// The user's session was locked: locks the app when the settings ask for it.
void on_session_lock(App& app);

} // namespace ombrix
