#pragma once

// The update timer: the checks it runs while the program runs, the status it starts from, and the feed
// address a run may be told to use instead.

#include <cstdint>
#include <optional>

namespace ombrix {

class App;

void seed_update_status(App& app, std::optional<std::uint64_t> last_ok_ms, std::optional<std::uint64_t> last_failed_ms);
void update_url_override(App& app);
void updater_timer(App& app);

} // namespace ombrix
