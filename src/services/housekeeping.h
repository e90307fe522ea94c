#pragma once

// The housekeeping thread ("hibernator"): after a wait of at most 10 s, one tick notices the window put
// away or back, reads memory, power and input idle, locks after the idle time the user chose, applies the
// hibernation rules and the memory relief, runs the check-while-asleep visits, fails downloads that
// stopped, notices a resume from suspend, rewrites icons.json when it changed and starts the daily trim.
// Also window_back, the handler of the main window's return.

#include "platform/clock.h"
#include "platform/system.h"
#include "services/hibernation_rules.h"
#include "services/housekeeping_record.h"
#include "services/sleep.h"
#include "shell/shared_records.h"
#include "state/live_download.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace ombrix {

class App;
class Shared;
class FileOps;

inline constexpr std::chrono::seconds TICK_WAIT{10};

// A service's icon changed (a favicon stored, a service removed, a page address forgotten): the next tick
// that may rewrite icons.json does so.
void mark_icons_dirty();

// With the state lock held.
bool should_auto_lock(const Shared& shared, std::optional<platform::Clock::Duration> idle, const TickTimes& times);
bool is_stale_active_download(const LiveDownload& download, platform::Clock::Instant now);

// The thread's own context and one tick at a time, so that tests can run ticks without the thread.
class Housekeeping {
public:
    explicit Housekeeping(App& app);
    Housekeeping(App& app, FileOps& files);

    // The wait before a tick: until the wall clock reaches its start + 10 s, at most 10 s; short sleeps when
    // that wait cannot be made. Answers the tick's start.
    TickTimes wait();
    // One tick begun at `start` (before its wait).
    void tick(const TickTimes& start);

private:
    bool icons_step(platform::Clock::Instant now);
    PowerState read_power(platform::Clock::Instant now);

    App& m_app;
    FileOps& m_files;
    platform::Clock::Instant m_last_trim;
    std::optional<platform::Clock::Instant> m_last_icon_write;
    MemoryLevel m_last_memory_level = MemoryLevel::normal;
    std::optional<std::pair<platform::Clock::Instant, PowerState>> m_power_cache;
};

void housekeeping_loop(App& app);
// "main" gained the focus while visible: wakes and shows the active service.
void window_back(App& app);
// The favicons changed: icons.json is to be written again by the housekeeping thread.
void mark_icon_cache_dirty(App& app);

} // namespace ombrix
