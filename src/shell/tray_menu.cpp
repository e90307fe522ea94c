/*
 * Builds the tray icon with its menu and keeps the menu in step with the app's state. The state is
 * read into a model under one lock, the model becomes a platform menu, and the icon is given that
 * menu. A record kept in tray_values remembers the model last shown, so a refresh can skip the
 * work when nothing visible changed. Requests for a refresh go through a timer that spaces them
 * out and then through the loop. Until build_tray has succeeded, refreshes and requests for them
 * do nothing.
 */
#include "shell/tray_menu.h"

#include "base/log.h"
#include "base/time.h"
#include "shell/app.h"
#include "shell/tray_events.h"
#include "shell/tray_values.h"

#include <fmt/format.h>

namespace ombrix {

namespace {

constexpr std::string_view NO_TRAY = "this desktop has no notification area";

struct MenuInputs {
    TrayMenuModel model;
    bool dnd = false;
    // Not part of the model, so a change of this alone does not make refresh_tray_menu rebuild;
    // the check mark has to be set on the item itself.
    bool mute_all = false;
};

// The model, dnd and muteAll from one hold of the state lock.
MenuInputs read_menu_inputs(App& app)
{
    auto& shared = app.shared();
    auto& values = tray_values(app);
    auto now = now_ms(app.clock());
    auto guard = shared.lock();
    const auto& settings = shared.state.settings;
    return {tray_menu_model({shared.state, shared.runtimes, shared.locked, now, values.morning_label()}),
            settings.dnd, settings.mute_all};
}

} // namespace

std::expected<BuiltTrayMenu, std::string> build_tray_menu(App& app, const TrayMenuModel& model, bool dnd,
                                                          bool mute_all)
{
    auto* tray = app.system().tray();
    if (!tray)
        return std::unexpected(std::string(NO_TRAY));
    auto menu = tray->build_menu(tray_menu_items(model, dnd, mute_all));
    if (!menu)
        return std::unexpected(menu.error());
    // The two check items belong to this very menu, so whoever shows the menu must also replace
    // the items kept in the record.
    BuiltTrayMenu built{*menu, (*menu)->check_item(TRAY_ITEM_DND), (*menu)->check_item(TRAY_ITEM_MUTE)};
    return built;
}

void build_tray(App& app, std::optional<platform::RgbaPicture> window_icon)
{
    auto fail = [](const std::string& why) { log_line(fmt::format("tray unavailable: {}", why)); };
    auto* tray = app.system().tray();
    if (!tray) {
        fail(std::string(NO_TRAY));
        return;
    }
    auto inputs = read_menu_inputs(app);
    auto menu = build_tray_menu(app, inputs.model, inputs.dnd, inputs.mute_all);
    if (!menu) {
        fail(menu.error());
        return;
    }
    // Both callbacks hold `app` by reference, so it must outlive the icon. With menu_on_left_click
    // off, a left click is left to on_tray_icon_event. The picture is copied here because
    // window_icon is moved into the record further down.
    auto icon = tray->create_icon(platform::TrayIconOptions{
        .id = std::string(TRAY_ID),
        .tooltip = std::string(TRAY_TOOLTIP),
        .menu = menu->menu,
        .menu_on_left_click = false,
        .picture = window_icon,
        .on_menu_pick = [&app](std::string_view id) { handle_tray_event(app, std::string(id)); },
        .on_icon_event = [&app](const platform::TrayIconEvent& event) { on_tray_icon_event(app, event); },
    });
    if (!icon) {
        fail(icon.error());
        return;
    }
    auto record = std::make_shared<TrayRecord>();
    record->icon = *icon;
    record->base_picture = std::move(window_icon);
    record->last_model = inputs.model;
    record->set_dnd_item(menu->dnd_item);
    record->set_mute_item(menu->mute_item);
    // The record goes in before the checks are registered, so whoever finds tray_checks() set
    // finds a record as well.
    tray_values(app).set_tray(std::move(record));
    app.register_tray(TrayChecks{});
}

void refresh_tray_menu(App& app)
{
    auto record = tray_values(app).tray();
    if (!app.tray_checks() || !record)
        return;
    auto inputs = read_menu_inputs(app);
    {
        std::lock_guard lock(record->last_model_mutex);
        // The stale mark is needed beside the comparison: after a failure the state may return to
        // last_model, yet the rebuild is still owed.
        if (!record->last_model_stale && record->last_model == inputs.model)
            return;
    }
    // A failure keeps the model the menu shows, marked stale: storing the new one would make the next
    // refresh believe the menu is up to date.
    auto fail = [&](const std::string& why) {
        log_line(fmt::format("tray menu: {}", why));
        std::lock_guard lock(record->last_model_mutex);
        record->last_model_stale = true;
    };
    auto menu = build_tray_menu(app, inputs.model, inputs.dnd, inputs.mute_all);
    if (!menu) {
        fail(menu.error());
        return;
    }
    if (auto shown = record->icon->set_menu(menu->menu); !shown) {
        fail(shown.error());
        return;
    }
    {
        std::lock_guard lock(record->last_model_mutex);
        record->last_model = inputs.model;
        record->last_model_stale = false;
    }
    // Swapped only once the icon has taken the new menu. After a failure the old items stay, and
    // they are the ones in the menu still shown.
    record->set_dnd_item(menu->dnd_item);
    record->set_mute_item(menu->mute_item);
}

bool timed_dnd_ended(App& app, std::uint64_t now_ms)
{
    auto record = tray_values(app).tray();
    if (!app.tray_checks() || !record)
        return false;
    std::lock_guard lock(record->last_model_mutex);
    // The end itself counts as over, matching tray_menu_model, which calls a pause running only
    // while now is below its end. With pause_end 1000 this is false at 999 and true at 1000, and
    // it stays true until a refresh stores a new model.
    return record->last_model.paused && record->last_model.pause_end <= now_ms;
}

void schedule_title_refresh(App& app)
{
    if (!app.tray_checks())
        return;
    // The timer's callback only posts, because refresh_tray_menu must run on the main thread.
    tray_values(app).refresh_timer.request([&app] { app.loop().post([&app] { refresh_tray_menu(app); }); });
}

std::expected<void, std::string> set_menu_checked(App& app, std::shared_ptr<platform::MenuCheckItem> item,
                                                  bool checked)
{
    // No item means no mark to set, which counts as success.
    if (!item)
        return {};
    // The task shares ownership of the item, so the item lives until the task runs even if a
    // rebuild has replaced its menu by then. Only a failed post is reported; the outcome of
    // set_checked comes too late for the caller.
    if (!app.loop().post([item, checked] { (void)item->set_checked(checked); }))
        return std::unexpected(std::string("the event loop has ended"));
    return {};
}

bool close_to_tray_active(App& app)
{
    bool close_to_tray = false;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        close_to_tray = shared.state.settings.close_to_tray;
    }
    return close_to_tray && app.tray_checks();
}

void set_tray_morning_label(App& app, std::string label)
{
    // The label is part of the model, so the refresh asked for here does rebuild the menu.
    if (tray_values(app).set_morning_label(std::move(label)))
        schedule_title_refresh(app);
}

} // namespace ombrix
