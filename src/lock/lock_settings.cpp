/*
 * Changes the app lock's settings in three stages: the current password is checked under the
 * attempt throttle, slow work goes through `run` without the state lock, and `commit` applies the
 * change. The verifier that was checked travels from `verify_current_password` to `commit`, which
 * refuses when it is no longer the stored one. The state lock is free between these stages, so
 * other commands may act there.
 */
#include "lock/lock_settings.h"

#include "base/time.h"
#include "base/utf8.h"
#include "lock/hello.h"
#include "lock/lock_texts.h"
#include "lock/lock_verifier.h"
#include "lock/unlock_throttle.h"
#include "shell/app.h"
#include "shell/shared.h"
#include "state/repair.h"

#include <functional>

namespace ombrix::lock {

namespace {

using Checked = std::optional<std::string>;

// Compares and changes under one hold of the state lock, so nothing slips in between. A `checked`
// of none matches only while no lock is set: of two commands that both set a first password, the
// later one is refused.
std::expected<Settings, std::string> commit(App& app, const Checked& checked,
                                            const std::function<void(AppState&)>& change)
{
    auto& shared = app.shared();
    auto guard = shared.lock();
    if (shared.locked || shared.state.settings.lock != checked)
        return std::unexpected(std::string(CHANGED_MEANWHILE));
    // This overload asks for no save; the one request below covers the counters and the change
    // together.
    reset_unlock_attempts(shared.state);
    change(shared.state);
    shared.request_save();
    return shared.state.settings;
}

} // namespace

std::expected<Checked, std::string> verify_current_password(App& app, const std::optional<std::string>& current,
                                                            const RunBlocking& run)
{
    Checked stored;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        if (shared.locked)
            return std::unexpected(std::string(UNLOCK_FIRST));
        // With no lock set there is nothing to guess, so this answers before the throttle counts
        // an attempt.
        if (!shared.state.settings.lock)
            return Checked{};
        stored = shared.state.settings.lock;
        // Counted before the check runs, so parallel guesses each use up an attempt.
        if (auto refusal = unlock_throttle(shared, unix_seconds(app.clock())))
            return std::unexpected(std::move(*refusal));
    }
    bool matches = false;
    if (auto ran = run([&] { matches = check_lock_password(*stored, current.value_or(std::string())); }); !ran)
        return std::unexpected(std::move(ran.error()));
    if (!matches)
        return std::unexpected(std::string(WRONG_CURRENT));
    return stored;
}

std::expected<Settings, std::string> set_lock(App& app, const std::optional<std::string>& password,
                                              const std::optional<std::string>& current, const RunBlocking& run)
{
    if (password && utf8::length(*password) < MIN_PASSWORD_CHARS)
        return std::unexpected(std::string(TOO_SHORT));
    auto checked = verify_current_password(app, current, run);
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    Checked made;
    if (password) {
        if (auto ran = run([&] { made = new_lock_verifier(*password); }); !ran)
            return std::unexpected(std::move(ran.error()));
    }
    const bool first = !checked->has_value();
    return commit(app, *checked, [&](AppState& state) {
        auto& s = state.settings;
        // `made` is none when the password is being cleared. Only the step from no password to one
        // turns this setting on; replacing a password leaves it as it is.
        if (first && made && !s.lock_on_session_lock)
            s.lock_on_session_lock = true;
        if (made)
            state.restored_from.reset();
        s.lock = std::move(made);
    });
}

std::expected<Settings, std::string> set_lock_after(App& app, std::uint32_t minutes,
                                                    const std::optional<std::string>& current, const RunBlocking& run)
{
    auto checked = verify_current_password(app, current, run);
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    const auto now = now_ms(app.clock());
    return commit(app, *checked, [&](AppState& state) {
        state.settings.lock_after_minutes = minutes;
        // Runs inside the same commit, so the saved state and the returned copy both hold its
        // result.
        repair_settings(state, now);
    });
}

std::expected<Settings, std::string> set_lock_session_off(App& app, const std::optional<std::string>& current,
                                                          const RunBlocking& run)
{
    auto checked = verify_current_password(app, current, run);
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    return commit(app, *checked, [](AppState& state) { state.settings.lock_on_session_lock = false; });
}

std::expected<Settings, std::string> set_lock_hello(App& app, const std::optional<std::string>& current,
                                                    const RunBlocking& run)
{
    // Asked before the password check, so this refusal costs no attempt.
    bool available = false;
    if (auto ran = run([&] { available = hello_availability(app); }); !ran)
        return std::unexpected(std::move(ran.error()));
    if (!available)
        return std::unexpected(std::string(NO_HELLO));
    auto checked = verify_current_password(app, current, run);
    if (!checked)
        return std::unexpected(std::move(checked.error()));
    return commit(app, *checked, [](AppState& state) { state.settings.lock_hello = true; });
}

} // namespace ombrix::lock
