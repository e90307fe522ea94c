#pragma once

// Putting a service to sleep: its view is closed and its live record stays, marked hibernated. The rules
// that refuse a sleep, the awake limit over the background services, the predicates the housekeeping
// shares, and the memory level they all consult.

#include "platform/system.h"
#include "services/service_runtime.h"
#include "shell/shared_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;
class Shared;

enum class SleepMode {
    force,      // only the common refusals
    background, // never the active service, never one with a running download
    put_away,   // only the active service while the window is put away, never one with a running download
    generation, // only while the record still has the caller's generation
};

struct MarkedAsleep {
    ServiceRuntime copy;
    bool building = false;
};

// With the state lock held: the state half of a sleep; none when refused.
std::optional<MarkedAsleep> mark_asleep(Shared& shared, const std::string& service_id, SleepMode mode,
                                        std::uint32_t generation, platform::Clock::Instant now);

// True when the service was put to sleep. Any thread but the main one; no lock held.
bool sleep_service(App& app, const std::string& service_id, SleepMode mode, std::uint32_t generation = 0);

// Keeps the most recently used sleepable background services awake up to `maxBackground` (one fewer on
// battery) and puts the others to sleep, with the services outside the active workspace that ask for it.
void enforce_awake_limit(App& app);

// With the state lock held: the records that may sleep in the background, most recently used first.
std::vector<const ServiceRuntime*> sleep_candidates(const Shared& shared);
bool can_sleep(const Shared& shared, const ServiceRuntime& record);
bool has_recent_draft_at(const ServiceRuntime& record, platform::Clock::Instant now);
bool is_popup_of(std::string_view label, std::string_view service_id);
bool has_popup_label(const Shared& shared, std::string_view service_id);
bool has_active_download(const LiveDownload& download, std::string_view service_id);
// Any running download of the service: such a service is busy.
bool service_has_active_download(const Shared& shared, std::string_view service_id);

enum class MemoryLevel : std::uint8_t { normal = 0, low = 1, critical = 2 };

// From two readings of the system's figures; a failed reading counts as no pressure.
MemoryLevel memory_level(App& app);
MemoryLevel memory_level_of(const std::optional<platform::MemoryFigures>& first,
                            const std::optional<platform::MemoryFigures>& second);
std::optional<platform::MemoryFigures> memory_status(App& app);
// The physical-memory threshold below which memory is low (half of it: critical).
std::uint64_t memory_threshold(std::uint64_t total_physical);

// The page reported an unsent draft less than 12 hours ago; and the service has a popup window open. Both
// with the state lock held.
bool has_recent_draft(App& app, const ServiceRuntime& runtime);
bool has_popup_window(App& app, const std::string& service_id);

} // namespace ombrix
