#pragma once

// What a service leaves in the download bookkeeping when it goes or turns private.

#include "downloads/download_upkeep.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;
class Shared;

// Under the state lock: every download of `service` (of every service when none) still waiting in the
// save-dialog queue is answered with no place, which takes it out of the list. Answers what each left, for
// discard_download once the lock is released. Deletes nothing itself.
std::vector<SaveChoiceResult> forget_live_downloads(Shared& shared, std::optional<std::string_view> service);

// Takes the state lock: the service's history entries, retry records and the source addresses of its
// downloads still listed go; with `drop_live`, its finished downloads of this run too (running ones and
// those with a file still to move stay). A save is requested and `downloads` sent when the list or the
// history changed.
void forget_service_downloads(App& app, const std::string& id, bool drop_live);

// A removed service's downloads waiting for their save dialog: answered with no place and their files
// discarded, then `downloads` sent.
void discard_waiting_downloads(App& app, const std::string& id);

// The quit's step for every download still waiting for its save dialog is `finish_pending_save_choices`,
// defined with these.

// Answers every download still waiting for its save dialog as if no place was chosen, and discards it.
void finish_pending_save_choices(App& app);

} // namespace ombrix
