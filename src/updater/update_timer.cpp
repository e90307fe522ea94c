/*
 * Runs the automatic checks as a loop on the application's clock: a minute's wait, then a check
 * and a day's wait by turns, until the program quits or has no shared state. The setting is read
 * anew in each round, so switching it off skips checks without ending the loop. Seeding replaces
 * the whole status record, so it belongs before the first check.
 */
#include "updater/update_timer.h"

#include "base/log.h"
#include "shell/app.h"
#include "updater/update_check.h"
#include "updater/update_records.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>

namespace ombrix {

namespace {

using namespace std::chrono_literals;

constexpr platform::Clock::Duration FIRST_CHECK_AFTER = 60s;
constexpr platform::Clock::Duration CHECK_EVERY = 24h;
// Short enough that a changed wall clock or a computer back from sleep is noticed within a minute.
constexpr platform::Clock::Duration LONGEST_SLEEP = 60s;
constexpr std::uint64_t TICKS_PER_SECOND = 10'000'000;

bool goes_on(App& app)
{
    return app.has_shared() && !app.quitting.load();
}

// Until a day has passed on the wall clock or on the monotonic one, whichever comes first.
void wait_a_day(App& app)
{
    auto& clock = app.clock();
    const std::uint64_t due =
        clock.wall_filetime() + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(CHECK_EVERY).count()) * TICKS_PER_SECOND;
    const auto started = clock.monotonic();
    while (goes_on(app)) {
        const std::uint64_t wall = clock.wall_filetime();
        const auto elapsed = clock.monotonic() - started;
        if (wall >= due || elapsed >= CHECK_EVERY)
            return;
        // The wall time is below the due time here, so the unsigned difference can't wrap. A tick
        // is 100 ns: 300'000'000 ticks left make 30 s.
        auto wall_left = std::chrono::duration_cast<platform::Clock::Duration>(
            std::chrono::nanoseconds((due - wall) * 100));
        // With 30 s left on the wall clock and an hour on the monotonic one, this sleeps 30 s. If
        // the wall clock is set back, the monotonic remainder still ends the wait.
        clock.sleep_for(std::min({LONGEST_SLEEP, wall_left, CHECK_EVERY - elapsed}));
    }
}

} // namespace

void seed_update_status(App&, std::optional<std::uint64_t> last_ok_ms, std::optional<std::uint64_t> last_failed_ms)
{
    updater::CheckStatus status;
    if (last_ok_ms)
        status.last_success = updater::unix_ms_to_filetime(*last_ok_ms);
    if (last_failed_ms)
        status.failing_since = updater::unix_ms_to_filetime(*last_failed_ms);
    updater::set_check_status(std::move(status));
}

void update_url_override(App&)
{
    static std::once_flag told;
    if (std::getenv("OMBRIX_UPDATE_URL") != nullptr)
        std::call_once(told, [] { log_line("OMBRIX_UPDATE_URL ignored: release builds use the built-in feed"); });
}

void updater_timer(App& app)
{
    app.clock().sleep_for(FIRST_CHECK_AFTER);
    while (goes_on(app)) {
        bool on = false;
        {
            auto& shared = app.shared();
            // The lock ends with this block, so it isn't held during the check.
            auto guard = shared.lock();
            on = shared.state.settings.auto_update;
        }
        if (on) {
            if (auto checked = updater::check_and_download(app); !checked)
                log_line(fmt::format("update check failed: {}", checked.error().text));
        }
        // A failed check waits the full day too.
        wait_a_day(app);
    }
}

} // namespace ombrix
