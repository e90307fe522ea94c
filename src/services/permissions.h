#pragma once

// What a service page may use of the engine's powerful features. Camera, microphone, screen and location
// follow the service's settings and, where the answer is to ask, become the one media ask of the
// application, shown by the chrome and answered with `answer_media`; the page's requests wait for it.
// Clipboard reading and many downloads at once are for the service on screen only; the rest is refused.
// The answers are the core's alone: nothing is kept in the browser profile.

#include "platform/webview.h"
#include "services/media_ask_record.h"
#include "services/page_events.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;
class Shared;

// Requests that may wait for one ask; the next are refused.
inline constexpr std::size_t MAX_WAITING_REQUESTS = 8;

// Main thread. `generation` is the build generation of a service's own view (none for a popup, which
// belongs to the service's current view).
void on_permission_requested(const ViewContext& context, std::optional<std::uint32_t> generation,
                             const platform::PermissionRequest& request, platform::PermissionReply reply);

// {"no","ver","id","name","camera","mic","screen","location","host","once"} in that order.
std::string media_ask_json(const MediaAsk& ask);

// The pending ask as JSON while it still holds, else "null" (`get_media`).
std::string current_media_ask(App& app);

// `answer_media`: "allow", "once" or "deny", anything else dismisses. True when this answer ended the ask.
// Main thread.
bool answer_media(App& app, std::uint64_t no, std::uint32_t ver, std::string_view choice);

// The popup's window is up, not minimised, and has not lost the focus since it last had it; never while
// the app is locked. Not with the state lock held.
bool popup_window_shown(App& app, const std::string& label);

// Sends `media-end` and answers every request waiting for that ask. Any thread.
void end_media_ask(App& app, std::uint64_t no, bool allowed);

// Shows "Blocked: …" once per live record in the service page's toolbar, while the page is on screen.
void pill_note(App& app, const std::string& service_id, std::string_view kind);

// Takes the pending permission ask out of the state (under the state lock), or none.
std::optional<std::uint64_t> take_media_ask(Shared& shared);
void emit_media_end(App& app, std::uint64_t ask);
// Under the caller's hold of the state lock: the pending permission ask when it belongs to the service and
// came from that view (a popup by its label, the service's own view for none), taken out with its
// dismissal remembered; none otherwise.
std::optional<std::uint64_t> take_view_media_ask(Shared& shared, const std::string& service_id,
                                                 const std::optional<std::string>& popup_label);
// Ends the pending permission ask when the view that asked is no longer on the stage.
void end_stale_media_ask(App& app);

} // namespace ombrix
