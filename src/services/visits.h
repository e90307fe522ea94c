#pragma once

// Check-while-asleep visits: now and then one sleeping service is loaded in the background, so that its
// page can report its unread count and notifications, and is put back to sleep afterwards. At most one runs
// at a time; the decisions are taken under the tick's hold of the state lock.

#include "platform/clock.h"
#include "services/sleep.h"

#include <chrono>
#include <string>

namespace ombrix {

class App;
class Shared;

// `checkAsleepMinutes` in seconds; on battery none below 20 % and at least two hours otherwise.
std::chrono::seconds visit_interval(const Shared& shared);

struct VisitAction {
    enum class Kind { none, start, end };
    Kind kind = Kind::none;
    std::string id;
};

// With the state lock held.
VisitAction visit_step(App& app, Shared& shared, MemoryLevel level, platform::Clock::Instant now);

// No lock held: logs and starts the visit's load on a thread of its own, or puts the visited service back
// to sleep.
void carry_out_visit(App& app, const VisitAction& action);

// The load at the start of a visit: the view without showing it; a failure ends the visit. A thread body.
void check_service_load(App& app, std::string service_id);

} // namespace ombrix
