#pragma once

// Recovery from failures of the browser processes behind the service views: a page's process that ended,
// the shared browser that exited, a page that stopped answering. Each failure becomes one decision the
// log names: reload in place, rebuild now, reload in the background, wake when the window is back, or stay
// asleep because the page keeps failing. Also the retries of failed page loads: after a planned delay,
// after a resume from suspend and on request.

#include "platform/clock.h"
#include "platform/webview.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace ombrix {

class App;
class Shared;

// Failures counted within this window decide whether a page "fails again".
inline constexpr std::chrono::seconds FAILURE_WINDOW{600};

// Drops the times 600 s old or older, appends `now`, and answers whether this is failing again: more than
// two failures in the window, or a second one within 30 s of the first.
bool note_failure_time(std::vector<platform::Clock::Instant>& times, platform::Clock::Instant now);

// What a failure leads to, handed to the thread that brings the page back.
enum class OutcomeKind : std::uint8_t {
    shared_browser = 0,       // the shared browser exited and has not done so too often
    shared_browser_again = 1, // the shared browser exited again too often
    page = 2,                 // the page's own process ended
};

struct ReloadOrder {
    OutcomeKind kind = OutcomeKind::page;
    std::string service_id;
    std::uint32_t generation = 0;
    bool again = false;
    bool memory_low = false;
};

// The thread body that puts the failed view to sleep and brings the page back as the order says.
void reload_after_crash(App& app, ReloadOrder order);

// With the state lock held: puts a failed keep-awake service on the memory-held list to be loaded again,
// at most three times in a run. False when it is not (or no longer) a keep-awake service, is held already,
// or was queued three times.
bool queue_keep_awake_retry(Shared& shared, const std::string& service_id);

// Sets or clears the record's unresponsive mark while the view of `generation` is loaded, with its line
// and a status when it changed.
void on_page_unresponsive(App& app, const std::string& service_id, std::uint32_t generation, bool unresponsive);

// When the view of `generation` still shows its failed load: clears the retry mark and reloads the view when
// it is still at the failed address, or loads the failed address when it shows the error page or no page; a
// view that went on to another page is left there. A scheduled retry also needs the count of failed loads
// to be `expected_failures` still. A retry that could not start puts the mark back (a scheduled one counts
// and schedules the next). Answers whether a retry was started.
bool retry_failed_load(App& app, const std::string& service_id, std::uint32_t generation, bool scheduled,
                       std::uint32_t expected_failures);

// Thread body: after `delay`, the scheduled retry of a failed load.
void delayed_retry(App& app, std::string service_id, std::uint32_t generation, std::uint32_t expected_failures,
                   platform::Clock::Duration delay);

// With the state lock taken here: a retry of the view's failed load was started and has no result yet.
bool is_failed_view(App& app, const std::string& service_id, std::uint32_t generation);

// Asks for a run of retry_failed_pages; a request during a run makes it do one more pass. Returns at once.
void start_retry_failed_pages(App& app);

// One pass over the pages whose load failed, the active service first, then the most recently used; each
// retry is waited for up to 6 s, and every later one of the pass for 1.2 s once a wait ran out.
void retry_failed_pages(App& app);

void on_process_failed(App& app, const std::string& service_id, std::uint32_t generation,
                       const platform::ProcessFailure& failure);
void on_responsiveness_changed(App& app, const std::string& service_id, std::uint32_t generation, bool responsive);
// Waits 5 s and asks for a pass over the pages whose load failed. A thread body.
void retry_after_resume(App& app);
// Logs a failed background load and may hold the service for a later reload.
void report_background_load_failure(App& app, const std::string& service_id, const std::string& error);

} // namespace ombrix
