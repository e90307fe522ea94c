#pragma once

// The keep-awake loader: at start it opens the active service, then loads every enabled keep-awake service
// (and those named with --wake=) one at a time, each after the previous one has left its loading state,
// and leaves the rest for later once memory runs low. Its queue lives in Shared, where removing a service
// and hibernating everything take ids out of it.

#include "shell/start_flags.h"
#include "state/service.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class App;
class Shared;

inline constexpr std::chrono::seconds KEEP_AWAKE_WAIT{6};
inline constexpr std::chrono::milliseconds KEEP_AWAKE_WAIT_CUT{1200};

// The service is to be loaded at start: enabled, keep-awake or named in the wake list, and not `excluded`.
bool wants_keep_awake_load(const std::vector<std::string>& wake, const std::optional<std::string>& excluded,
                           const Service& service);

// Takes `id` off the front of the queue and answers false; answers true, changing nothing, when the queue
// no longer starts with it (it changed meanwhile).
bool pop_keep_awake_queue(App& app, const std::string& id);

void load_keep_awake_services(App& app, StartFlags flags, bool hidden);
// The keep-awake loader still has services to load; under the caller's hold of the state lock.
bool keep_awake_queue_busy(App& app, const Shared& shared);

} // namespace ombrix
