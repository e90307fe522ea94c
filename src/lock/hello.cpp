/*
 * Unlocks the app through the system's user verification. `hello_unlock` goes through the cheap
 * conditions first (locked, settings on, no prompt open, main window on screen) and only then
 * sends the blocking prompt to the pool; a verified answer ends in `apply_unlock`. The
 * availability answer and the prompt flag live in the process-wide `LockRecord`, apart from the
 * shared state and its lock.
 */
#include "lock/hello.h"

#include "base/log.h"
#include "lock/lock_record.h"
#include "lock/locking.h"
#include "platform/user_consent.h"
#include "shell/app.h"
#include "shell/shared.h"

#include <fmt/format.h>

#include <memory>

namespace ombrix {

LockRecord& lock_record(App& app)
{
    return app.lock_record([] { return std::make_shared<LockRecord>(); });
}

bool hello_availability(App& app)
{
    auto& record = lock_record(app);
    std::lock_guard lock(record.hello_mutex);
    if (record.hello_available)
        return *record.hello_available;
    bool available = false;
    if (auto* consent = app.system().user_consent()) {
        auto answer = consent->check_availability();
        // A missing verifier or a failed query counts as not available, and that answer is stored
        // as well, so it stands for the rest of the run.
        available = answer && *answer == platform::ConsentAvailability::available;
    }
    log_line(fmt::format("hello: {}", available ? "available" : "not available"));
    record.hello_available = available;
    return available;
}

} // namespace ombrix

namespace ombrix::lock {

std::optional<bool> hello_known(App& app)
{
    auto& record = lock_record(app);
    // While the system is being asked, the answer is not known yet: nobody waits for it here.
    std::unique_lock lock(record.hello_mutex, std::try_to_lock);
    // The mutex may also be held just to read a stored answer, so none here does not prove that
    // the system was never asked.
    if (!lock.owns_lock())
        return std::nullopt;
    return record.hello_available;
}

std::string hello_outcome_text(const std::expected<std::int32_t, std::uint32_t>& result)
{
    // Failure code 0x80070005 reads "error 0x80070005".
    if (!result)
        return fmt::format("error {:#x}", result.error());
    switch (*result) {
    case platform::CONSENT_VERIFIED: return "Verified";
    case platform::CONSENT_DEVICE_NOT_PRESENT: return "DeviceNotPresent";
    case platform::CONSENT_NOT_CONFIGURED_FOR_USER: return "NotConfiguredForUser";
    case platform::CONSENT_DISABLED_BY_POLICY: return "DisabledByPolicy";
    case platform::CONSENT_DEVICE_BUSY: return "DeviceBusy";
    case platform::CONSENT_RETRIES_EXHAUSTED: return "RetriesExhausted";
    case platform::CONSENT_CANCELED: return "Canceled";
    default: return fmt::format("result {}", *result);
    }
}

bool hello_verify(App& app, std::string_view owner)
{
    if (!hello_availability(app))
        return false;
    auto& record = lock_record(app);
    // `exchange` returns the old value, so of two callers at once one sees false and goes on, and
    // the other leaves without a prompt.
    if (record.hello_running.exchange(true))
        return false;
    auto* consent = app.system().user_consent();
    // Availability was answered by this same verifier, so it is there.
    auto result = consent->request_verification(owner, HELLO_CAPTION);
    // Has to happen whatever the result was: left at true, the flag would refuse every later
    // prompt.
    record.hello_running.store(false);
    std::string outcome = hello_outcome_text(result);
    log_line(fmt::format("hello: {}", outcome));
    return result && *result == platform::CONSENT_VERIFIED;
}

std::expected<bool, std::string> hello_unlock(App& app, const RunBlocking& run)
{
    auto& shared = app.shared();
    {
        // The guard ends with this block, because the steps below wait for the main thread and for
        // the person, and holding the state that long would stall others who need it.
        auto guard = shared.lock();
        if (!shared.locked)
            return false;
        if (!shared.state.settings.lock || !shared.state.settings.lock_hello)
            return false;
    }
    // Only an early way out; the `exchange` in `hello_verify` is what decides between two callers.
    if (lock_record(app).hello_running.load())
        return false;
    auto on_screen = on_main(app, [&app] {
        auto main = app.system().window(MAIN_WINDOW_LABEL);
        if (!main)
            return false;
        auto visible = main->is_visible();
        auto minimized = main->is_minimized();
        // If either query failed, the window counts as not on screen.
        return visible && minimized && *visible && !*minimized;
    });
    if (!on_screen || !*on_screen)
        return false;
    bool verified = false;
    // `run` returns only after the job, so capturing locals by reference is sound. An error here
    // means the job did not finish, which is kept apart from a refused verification.
    if (auto ran = run([&] { verified = hello_verify(app, MAIN_WINDOW_LABEL); }); !ran)
        return std::unexpected(std::move(ran.error()));
    if (!verified)
        return false;
    // Unlocked by the password meanwhile: nothing is left to do, and no second event goes out.
    return apply_unlock(app);
}

} // namespace ombrix::lock
