#pragma once

// The latest notifications in memory for the chrome's palette, silenced ones too: nothing of private
// services or while locked, neutral texts where the texts may not be shown, one-time codes masked.

#include "bridge/page_notification.h"
#include "platform/clock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ombrix {

class App;
class Shared;

inline constexpr std::size_t RECENT_PER_SERVICE = 10;
inline constexpr std::size_t RECENT_IN_ALL = 30;
inline constexpr std::size_t RECENT_DATA_BYTES = 2048;
inline constexpr std::string_view RECENT_PLACEHOLDER_TITLE = "New message";

// With the state lock held.
void record_recent_notification(Shared& shared, const NotificationRequest& request, bool silenced, std::uint64_t at_ms,
                                platform::Clock::Instant now);
// Takes the state lock.
void record_recent_notification(App& app, const NotificationRequest& request, bool silenced);

// With the state lock held: the list, newest first, as the chrome reads it; [] while locked.
std::string recent_notifications_json(const Shared& shared);

// With the state lock held: empties the list and forgets the live one-time code (clearing, locking).
void empty_recent_notifications(Shared& shared);

// Under the caller's hold of the state lock: the recent-notifications list loses the entries of services
// that are gone or private, and the texts that may not be shown.
void prune_recent_notifications(Shared& shared);
// Prunes the recent-notifications list of the service and removes its toasts.
void forget_service_notifications(App& app, const std::string& service_id);

} // namespace ombrix
