#pragma once

// Removing a service: out of the state and everything the running program keeps about it, then its web
// data. The steps of other areas (the pages' key map, notifications, downloads, the notification icon) are
// reached through RemovalSteps, so that the command layer can hand in its own and tests can watch them.

#include <chrono>
#include <functional>
#include <string>

namespace ombrix {

class App;
class Shared;

inline constexpr std::chrono::milliseconds BUILD_WAIT_POLL{100};
inline constexpr int BUILD_WAIT_POLLS = 50;

struct RemovalSteps {
    // The shortcut keys go to every page again.
    std::function<void(App&)> push_keys_to_pages;
    // The service's kept notifications and their toasts go.
    std::function<void(App&, const std::string& id)> forget_service_notifications;
    // Downloads of the service still waiting for a save-as choice are answered with none and discarded
    // (files deleted, one `downloads` event).
    std::function<void(App&, const std::string& id)> discard_waiting_downloads;
    // Its finished entries, saved history and retry records go; running downloads stay, without their
    // source address.
    std::function<void(App&, const std::string& id)> forget_service_downloads;
    // The icon file the service's notifications were shown with.
    std::function<void(App&, const std::string& id)> delete_notify_icon;
};

// The steps as the running program takes them.
RemovalSteps removal_steps();

struct RemovedFromState {
    bool existed = false;
    bool had_key = false;
};

// With the state lock held: the service leaves the state (held removals, records, workspace orders,
// extensions' reinstall lists, the active mark), its id is listed once in `pendingDeletes`, and a save is
// asked for. Its view, downloads and data are left alone.
RemovedFromState remove_from_state(Shared& shared, const std::string& id);

// Drops the id from the memory hold-back lists, so that the memory rules load it no more.
void clear_memory_holds(App& app, const std::string& id);

// The whole removal; never fails (an unknown id finds nothing to remove). Blocks: not on the main thread.
void remove_service_task(App& app, const std::string& id, const RemovalSteps& steps);

// Removes the service from the state, lists its id in `pendingDeletes` and asks for a save; its view,
// downloads and data folders are left alone. The pages get the key map again when the service had a key.
void commit_removal_at_quit(App& app, const std::string& service_id);
// The task that removes a service completely (view, downloads, toasts, data stores); not awaited.
void spawn_remove_service_task(App& app, std::string service_id);

} // namespace ombrix
