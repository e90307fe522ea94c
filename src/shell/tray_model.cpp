/*
 * Decides what the tray menu shows, in two steps. tray_menu_model condenses the state into a small
 * model, and tray_menu_items lays that model out as items in the order they appear. The comparison
 * between models tells a refresh whether the menu would look different, so whatever the layout
 * takes from the model has to be compared there. The check marks of the items come from separate
 * arguments.
 */
#include "shell/tray_model.h"

#include "base/time.h"
#include "shell/app.h"
#include "shell/native_strings.h"
#include "shell/tray_values.h"

#include <string>

namespace ombrix {

// pause_end counts only while paused. Without a running pause it may hold an end already past, or
// 0, and a change between the two would otherwise cause a rebuild that alters nothing.
bool operator==(const TrayMenuModel& a, const TrayMenuModel& b)
{
    return a.paused == b.paused && (!a.paused || a.pause_end == b.pause_end) && a.new_items == b.new_items &&
           a.morning_label == b.morning_label && a.lock_available == b.lock_available && a.dnd == b.dnd;
}

TrayMenuModel tray_menu_model(const TrayModelInputs& in)
{
    const auto& settings = in.state.settings;
    TrayMenuModel model;
    model.dnd = settings.dnd;
    model.morning_label = in.morning_label;
    // While locked, the services, the pause and the lock item keep their defaults, so no service
    // name reaches the menu.
    if (in.locked)
        return model;

    for (const auto& service : in.state.services) {
        // Counts the items taken, not the services looked at, so skipped services use up no place.
        // The first ones in the order of the state win.
        if (model.new_items.size() == TRAY_MAX_NEW_ITEMS)
            break;
        if (!service.enabled || !service.badge || service.is_private)
            continue;
        auto it = in.runtimes.find(service.id);
        // A service without a runtime entry has nothing to report. One that has no unread messages
        // but wants attention is kept, with a count of 0.
        if (it == in.runtimes.end() || (it->second.unread == 0 && !it->second.attention))
            continue;
        model.new_items.push_back({service.id, service.name, it->second.unread});
    }
    // Do not disturb outranks a pause, and the end itself is no longer paused: with dnd_until
    // 1000, 999 is paused and 1000 is not.
    model.paused = !settings.dnd && settings.dnd_until && in.now_ms < *settings.dnd_until;
    model.pause_end = settings.dnd_until.value_or(0);
    model.lock_available = settings.lock.has_value();
    return model;
}

TrayMenuModel tray_menu_model(App& app)
{
    auto& shared = app.shared();
    auto& values = tray_values(app);
    auto now = now_ms(app.clock());
    auto guard = shared.lock();
    return tray_menu_model({shared.state, shared.runtimes, shared.locked, now, values.morning_label()});
}

// Menus take a single & as the mark of an access key, and a doubled one as the character itself:
// "R&D" becomes "R&&D".
std::string menu_literal(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

namespace {

platform::MenuItem plain(std::string_view id, std::string text)
{
    return {.kind = platform::MenuItemKind::plain, .id = std::string(id), .text = std::move(text)};
}

platform::MenuItem check(std::string_view id, std::string text, bool checked)
{
    return {.kind = platform::MenuItemKind::check, .id = std::string(id), .text = std::move(text), .checked = checked};
}

platform::MenuItem separator()
{
    return {.kind = platform::MenuItemKind::separator};
}

std::string pause_id(std::string_view kind)
{
    return std::string(PAUSE_ITEM_PREFIX) + std::string(kind);
}

} // namespace

std::vector<platform::MenuItem> tray_menu_items(const TrayMenuModel& model, bool dnd, bool mute_all)
{
    std::vector<platform::MenuItem> items;
    for (const auto& entry : model.new_items) {
        // An unread count of 2 gives "Alpha (2)"; a count of 0 is there for attention only and
        // shows the word for new. The name is escaped but the id is not, as the id is matched and
        // never shown.
        std::string count = entry.unread > 0 ? std::to_string(entry.unread) : tr("trayNew");
        items.push_back(plain(std::string(SERVICE_ITEM_PREFIX) + entry.id, menu_literal(entry.name) + " (" + count + ")"));
    }
    // Without service items the menu would otherwise open with a separator.
    if (!model.new_items.empty())
        items.push_back(separator());

    items.push_back(plain(TRAY_ITEM_OPEN, tr("trayOpen")));
    items.push_back(plain(TRAY_ITEM_SETTINGS, tr("traySettings")));
    items.push_back(separator());
    items.push_back(check(TRAY_ITEM_DND, tr("trayDnd"), dnd));
    // Three cases: do not disturb offers neither entry, a running pause offers its end, and
    // otherwise the choice of pauses is shown.
    if (!dnd && model.paused) {
        items.push_back(plain(TRAY_ITEM_RESUME, tr("trayResume")));
    } else if (!dnd) {
        // The submenu carries no id, since it is its children that are picked.
        platform::MenuItem pause{.kind = platform::MenuItemKind::submenu, .text = tr("trayPause")};
        // The label for the morning comes from the model once one has been set; until then the
        // built-in text stands in.
        pause.children = {
            plain(pause_id("hour"), tr("pauseHour")),
            plain(pause_id("hours3"), tr("pauseHours3")),
            plain(pause_id("morning"), model.morning_label.empty() ? tr("pauseMorning") : model.morning_label),
            plain(pause_id("tomorrow"), tr("pauseTomorrow")),
        };
        items.push_back(std::move(pause));
    }
    items.push_back(check(TRAY_ITEM_MUTE, tr("trayMute"), mute_all));
    items.push_back(plain(TRAY_ITEM_HIBERNATE, tr("trayHibernate")));
    items.push_back(plain(TRAY_ITEM_RELOAD_ALL, tr("trayReload")));
    if (model.lock_available)
        items.push_back(plain(TRAY_ITEM_LOCK, tr("trayLock")));
    items.push_back(separator());
    items.push_back(plain(TRAY_ITEM_QUIT, tr("trayQuit")));
    return items;
}

} // namespace ombrix
