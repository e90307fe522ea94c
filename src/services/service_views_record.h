#pragma once

// What the service-view area keeps per application beside the state: the timer thread and the hook of the
// floating navigation toolbar.

#include "services/timer_thread.h"
#include "shell/app.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace ombrix {

struct StageComposition;
struct OverlayRecord;

struct ServiceViewsRecord {
    explicit ServiceViewsRecord(platform::Clock& clock) : timer(clock) {}

    TimerThread timer;
    // Brings the page's navigation toolbar up to date: `update_pill`, unless a test watches the calls.
    std::function<void(App&, const std::string& service_id, bool flash, bool intro)> update_pill;
    // Service id → monotonic milliseconds at which its view was last put on the stage or focused there.
    // Main thread only.
    std::map<std::string, std::int64_t, std::less<>> shown_at;
    // The stage's corner layer (main thread only), made on the first placement that needs it.
    std::shared_ptr<StageComposition> composition;
    // The cover's pictures: the pending early snapshot, the snapshot lock, the probe generation.
    std::shared_ptr<OverlayRecord> overlay;
};

ServiceViewsRecord& service_views_record(App& app);

// Hands `action` to the timer thread to run at `deadline`; never fails and never blocks.
void schedule_timer_job(App& app, platform::Clock::Instant deadline, TimerThread::Action action);

} // namespace ombrix
