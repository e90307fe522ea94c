/*
 * Replaces the stored settings with the chrome's record, after repairing it and merging it with
 * the stored one. Repair and the Hello query run before the state lock is taken; reading, merging,
 * storing and requesting the save share one hold, so no change made under that lock falls in
 * between. The areas get the new and old copies after the release.
 */
#include "commands/update_settings.h"

#include "base/time.h"
#include "commands/chrome_copies.h"
#include "commands/command_layer.h"
#include "shell/app.h"
#include "state/repair.h"

namespace ombrix::commands {

Settings merge_settings(const Settings& stored, Settings incoming, HelloAvailability hello)
{
    Settings s = std::move(incoming);
    s.download_dir = stored.download_dir;
    s.lock = stored.lock;
    s.extensions = stored.extensions;
    s.extension_installs = stored.extension_installs;
    s.extensions_on = stored.extensions_on;
    s.extra = stored.extra;

    s.dnd_until = s.dnd == stored.dnd ? stored.dnd_until : std::nullopt;

    bool password_set = stored.lock.has_value();
    if (password_set) {
        // Zero means off and so counts as the loosest: with 10 stored, 5 is taken, while 0 and 30
        // fall back to 10.
        bool tighter = s.lock_after_minutes != 0 &&
                       (stored.lock_after_minutes == 0 || s.lock_after_minutes <= stored.lock_after_minutes);
        if (!tighter)
            s.lock_after_minutes = stored.lock_after_minutes;
        if (stored.lock_on_session_lock && !s.lock_on_session_lock)
            s.lock_on_session_lock = true;
    }

    // Only this branch can turn Hello on; the other keeps it on or lets it go off.
    if (!password_set && !stored.lock_hello && s.lock_hello)
        s.lock_hello = hello == HelloAvailability::available;
    else
        s.lock_hello = stored.lock_hello && s.lock_hello;
    return s;
}

Answer update_settings(CommandContext& ctx)
{
    App& app = ctx.app;
    auto& areas = ctx.layer.areas();
    AppState repaired;
    repaired.settings = ctx.args.take<Settings>(0);
    repair_settings(repaired, now_ms(app.clock()));
    HelloAvailability hello = areas.hello_availability(app);

    Settings before;
    Settings now;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        before = shared.state.settings;
        now = merge_settings(before, std::move(repaired.settings), hello);
        shared.state.settings = now;
        shared.request_save();
    }
    if (before.notification_previews && !now.notification_previews)
        areas.prune_notifications(app);
    areas.apply_settings(app, now, before);

    return settings_answer(std::move(now));
}

} // namespace ombrix::commands
