#pragma once

// The operations on live records. Every one is made with the state lock held by the caller.

#include "services/service_runtime.h"
#include "state/app_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix {

// A title change undone within this time puts the old title back.
inline constexpr std::chrono::seconds TITLE_RESTORE_WINDOW{2};

ServiceRuntime* runtime_entry(RuntimeMap& map, std::string_view id);
ServiceRuntime& runtime_entry_or_insert(RuntimeMap& map, std::string_view id, platform::Clock::Instant now);
std::optional<ServiceRuntime> remove_runtime_entry(RuntimeMap& map, std::string_view id);

// One copy per service, in the order of `services`, inserting default records for services that have none.
std::vector<ServiceRuntime> runtime_snapshot(const AppState& state, RuntimeMap& map, platform::Clock::Instant now);

// The ids of `records` with the active service first, then the most recently used; ties keep their order.
std::vector<std::string> active_then_recent(std::vector<const ServiceRuntime*> records,
                                            const std::optional<std::string>& active);

// Empties the live notifications and hands over the pending notification ids, in order.
std::vector<std::uint32_t> take_pending_ids(ServiceRuntime& record);

// (unread, attention) of the service's record; (0, false) without one.
std::pair<std::uint32_t, bool> unread_of_service(const RuntimeMap& map, std::string_view id);

// The unread derivation: the page's count when it reported one above 0, else the title's count. A copy when
// unread or attention changed.
std::optional<ServiceRuntime> refresh_unread(ServiceRuntime& record, bool attention);

// The title restore: a previous title from less than TITLE_RESTORE_WINDOW ago comes back with its count; the
// previous title is gone afterwards in every case. A copy when unread or attention changed.
std::optional<ServiceRuntime> apply_pending_title(ServiceRuntime& record, platform::Clock::Instant now);

// Forgets what the page last reported: capture, sharing, drafts and frame reports.
void clear_page_activity(ServiceRuntime& record);

} // namespace ombrix
