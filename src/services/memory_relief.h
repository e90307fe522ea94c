#pragma once

// The tick's memory relief: which extra services go to sleep while memory is low, the keep-awake services
// held asleep for memory, and their reload, one at a time, once memory has been fine for three ticks.

#include "services/hibernation_rules.h"
#include "services/sleep.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class App;
class Shared;

struct SleepDecision {
    // Every id to put to sleep now, in order, and those of them chosen for memory.
    std::vector<std::string> sleep;
    std::vector<std::string> extras;
    // The active service when the decisions were made.
    std::optional<std::string> active;
    // A held keep-awake service to load again.
    std::optional<std::string> reload;
};

// With the state lock held: the hibernation rules, the memory relief and the reload choice of one tick.
SleepDecision decide_sleeps(App& app, Shared& shared, MemoryLevel level, const TickTimes& times);

// No lock held: puts the chosen services to sleep, each with its line, then starts the reload.
void carry_out_sleeps(App& app, const SleepDecision& decision);

// Drops the entries 600 s old or older.
void forget_old_recoveries(std::map<std::string, platform::Clock::Instant, std::less<>>& recovery_times,
                           platform::Clock::Instant now);
std::optional<std::string> take_first_id(std::vector<std::string>& ids);

// "{} of {} MiB available; commit {} of {} MiB free" from the system's figures, or "figures unreadable".
std::string memory_figures_text(App& app);

// The reload of a keep-awake service once memory is fine again: loads its view without showing it. A
// thread body.
void load_in_background(App& app, std::string service_id);

} // namespace ombrix
