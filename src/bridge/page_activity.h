#pragma once

// What a page reports of its activity, frame by frame: live capture (camera, microphone, the screen) and
// unsent drafts. The marks keep a page in a call or with a half-typed message awake, give the chrome its
// capture mark, and keep notification text off a shared screen. Frames that vanish never say "off", so
// their reports lapse when they are not repeated.

#include "services/service_runtime.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class App;
class Shared;

inline constexpr std::chrono::seconds FRAME_REPORT_LAPSE{180};
inline constexpr std::chrono::seconds SCREEN_SHARE_LAPSE{180};
inline constexpr std::chrono::seconds FRAME_DRAFT_AGE_LIMIT{43'200};
inline constexpr std::size_t MAX_FRAME_ENTRIES = 16;
inline constexpr std::chrono::seconds PRIVACY_STEP_SPACING{30};
// Every frame of another site reports under this one number.
inline constexpr std::uint32_t FOREIGN_FRAME = 4'294'967'295U;

// `foreign`: the report came from a frame of another site, which may only turn a report on.
void handle_capture(App& app, const std::string& service_id, bool foreign, bool on, bool screen, std::uint32_t sub);
void handle_draft(App& app, const std::string& service_id, bool foreign, bool on, std::uint32_t sub);

// Under the caller's hold of the state lock. Drops the frame reports and screen-share marks not repeated for
// their lapse and derives `capturing` and `sharing` again; true when either changed.
bool expire_frame_reports(ServiceRuntime& record, platform::Clock::Instant now);
// The same for every service, under the caller's hold of the state lock: the services whose capturing or
// sharing flag changed.
std::vector<std::string> expire_frame_reports(Shared& shared, platform::Clock::Instant now);

// The privacy step: the recent notifications lose the texts that may not be shown and the application's toasts
// leave the notification centre (on a thread of its own).
void prune_notifications(App& app);

// What the privacy gate decides: true when no step ran in the last PRIVACY_STEP_SPACING, and then `now` is
// the last step. Thread-safe.
bool privacy_step_due(platform::Clock::Instant now);

} // namespace ombrix
