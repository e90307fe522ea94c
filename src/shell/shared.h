#pragma once

// `Shared`, the one application record: the persisted state and the live records behind the state lock,
// and what the subsystems share besides.
//
// Lock order (a lock may be taken while holding the ones before it, never the other way round):
//   save_lock → icons_lock → state lock → open_request_slot
//   state lock → the morning-label lock
//   the window-title lock → state lock
//   layout_lock → state lock (the stage decisions reach the main thread in the order they were made)
// The log lock, the lock-hold limiter, notice_queue, chrome_crash_times and the unresponsive-log lock are
// taken alone. The state lock is never held across a wait, a sleep, a post to the main thread or file I/O,
// with one exception: the rename that moves a private service's old session folder aside
// (delete_old_session) is made under it, so that no change of the record slips in between check and move.

#include "base/log.h"
#include "platform/clock.h"
#include "services/housekeeping_record.h"
#include "services/media_ask_record.h"
#include "shell/shared_records.h"
#include "state/app_state.h"
#include "state/save_requests.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <vector>

namespace ombrix {

// The latest one-time code found in a notification, handed out until it expires (monotonic clock).
struct LiveCode {
    std::string service_id;
    std::string code;
    platform::Clock::Instant expiry;
};

// A "Pick on page" under way: the service it was started for and when it lapses (monotonic clock).
struct PendingPick {
    std::string service_id;
    platform::Clock::Instant deadline;
};

struct SharedSetup {
    AppState state;
    bool saving = true;
    bool restored = false;
    platform::Clock::Instant started;
    std::uint64_t started_wall_ms = 0;
    std::filesystem::path state_path;
    // The clock whose time new live records start with; none: they start at `started`.
    const platform::Clock* clock = nullptr;
};

class Shared {
public:
    explicit Shared(SharedSetup setup);
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    // Closes the save-request channel, which ends the saver.
    ~Shared();

    // Takes the state lock; every hold is measured (the hold-time rule of the log).
    [[nodiscard]] MeasuredLock lock(std::source_location where = std::source_location::current());
    // The calling thread holds the state lock of some application record (for the lock-order checks).
    static bool state_lock_held_here();

    // Sends a save request when saving is on; never blocks, may be called with the state lock held.
    void request_save();
    // Installs the sending end; start-up does so only when saving is on, before any other thread exists.
    void set_save_channel(std::shared_ptr<SaveRequestQueue> channel);
    // Saving is on and the channel is installed: only then is state.json ever written.
    bool saves() const;

    // Fixed at start-up.
    const bool saving;
    const bool restored;
    const platform::Clock::Instant started;
    const std::uint64_t started_wall_ms;
    const std::filesystem::path state_path;

    // --- under the state lock
    AppState state;
    RuntimeMap runtimes;
    // The session's download list, oldest first; the counter gives the next download id (ids run out at
    // 4,294,967,295: take_download_id).
    std::vector<LiveDownload> downloads;
    std::uint64_t download_counter = 1;
    std::vector<RecentDownloadRequest> download_requests;
    // Downloads waiting for their save dialog, first in first out, and the one whose dialog is open.
    std::deque<SaveAsk> save_asks;
    std::optional<std::uint32_t> open_save_ask;
    bool locked = false;
    // Service ids whose removal the chrome holds for undo.
    std::vector<std::string> held_removals;
    // The stage overlay: covered, waiting for the backdrop, and the generation that a late
    // backdrop_painted is checked against.
    bool overlay_covered = false;
    bool overlay_waiting_backdrop = false;
    std::uint64_t overlay_generation = 0;
    // The stage of the latest set_layout (`stage`), the stage the placement applies, the count of
    // set_layout calls, and whether one has come at all: no service view is shown before it.
    StageInsets stage;
    StageInsets placed_stage;
    std::uint64_t layout_generation = 0;
    bool layout_set = false;
    // Ids whose view is being built right now.
    std::set<std::string, std::less<>> building;
    // The window stage flags: put away (since when), and a settled active view waiting for the window to
    // come back to take the focus.
    std::optional<platform::Clock::Instant> put_away_time;
    bool focus_pending = false;
    // The check-while-asleep visit: the service being visited, and when the last visit ended.
    std::optional<std::string> visited_id;
    std::optional<platform::Clock::Instant> last_visit_end;
    // Keep-awake services the memory rules put to sleep, and those held back while memory was low.
    std::vector<std::string> memory_slept;
    std::vector<std::string> memory_deferred;
    // The keep-awake loader's services still to load, in order; taken from the front.
    std::vector<std::string> keep_awake_queue;
    // When the shared browser exited, those of the last 600 s; and how often a failed background load of
    // each service was queued again (never forgotten during a run).
    std::vector<platform::Clock::Instant> shared_browser_exits;
    std::map<std::string, std::uint8_t, std::less<>> keep_awake_retries;
    // The housekeeping's window, power, visit and memory-relief marks.
    HousekeepingRecord housekeeping;
    // The stage's backdrop colour (red, green, blue), when the chrome has set one.
    std::optional<std::array<std::uint8_t, 3>> backdrop_colour;
    // Labels of the open popup windows of service pages (`popup-<id>-<n>`).
    std::set<std::string, std::less<>> popup_windows;
    // When the popup gate last let a page open something; one time for every service.
    std::optional<platform::Clock::Instant> last_popup_at;
    // Web-view label (`svc-<id>`, `popup-<id>-<n>`) → the address whose load last started in that view.
    std::map<std::string, std::string, std::less<>> page_addresses;
    std::optional<LiveCode> live_code;
    // Oldest first.
    std::deque<RecentNotification> recent_notifications;
    std::optional<PendingPick> pending_pick;
    MediaAsks media_asks;

    // The service's live record, inserting a default one first when it has none.
    ServiceRuntime& runtime(const std::string& service_id);

    // Taken before the state lock, never after it.
    std::mutex layout_lock;

    // Never together with the state lock.
    TaskbarShown taskbar_shown;
    TaskbarPending taskbar_pending;

private:
    const platform::Clock* m_clock;
    std::mutex m_state_lock;
    std::shared_ptr<SaveRequestQueue> m_save_channel; // set before any other thread exists
};

// A download is still being written.
bool any_download_active(const Shared& shared);

// Under the state lock: the next download id, counted up; none once the ids of the run are used up.
std::optional<std::uint32_t> take_download_id(Shared& shared);

} // namespace ombrix
