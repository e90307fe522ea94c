#pragma once

// When the scenario driver may read the next line: the program has nothing left to do until the driver
// moves the clock or sends something.

#include "platform/sim/sim_system.h"

namespace ombrix::sim_driver {

// Runs the main loop's jobs until none is queued and every thread the program started, and every command-layer
// task in flight, is blocked on the simulated clock, each having looked at its condition since the last job
// and found nothing to do, none of them due. Gives up after 20 s of real time (a thread blocked on something
// other than the clock).
void settle(platform::sim::SimSystem& system);

} // namespace ombrix::sim_driver
