/*
 * Settles open work before the process ends: save choices, held removals, partial downloads, the
 * state, toasts and the session watch. Lists in the shared state are copied or taken under its
 * lock and worked on after the lock is released, so slow work does not hold up other users of the
 * state. Without a shared state, the steps that need it are skipped.
 */
#include "shell/quit_preparation.h"

#include "base/log.h"
#include "bridge/posted_toasts.h"
#include "downloads/service_downloads.h"
#include "services/remove_service.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/state_saving.h"
#include "state/partial_downloads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace ombrix {

namespace {

// The paths are copied under the state lock; the files are looked at and deleted without it.
void delete_partial_files(App& app)
{
    std::vector<LiveDownload> running;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        for (const auto& d : shared.downloads)
            if (d.state == DOWNLOAD_ACTIVE)
                running.push_back(d);
    }
    delete_partial_downloads(running, real_file_ops());
}

// Removing toasts can block for seconds on a busy system: it runs on a thread of its own, waited for
// briefly, and the quit goes on without it.
void clear_toasts_briefly(App& app)
{
    std::vector<std::string> ids;
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        for (const auto& s : shared.state.services)
            ids.push_back(s.id);
    }
    struct Signal {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
    };
    // The thread may still be running when the wait below gives up, so both sides share ownership
    // of the signal; a local one would be gone when the thread sets done.
    auto signal = std::make_shared<Signal>();
    auto started = start_background_thread("", [&app, ids = std::move(ids), signal] {
        clear_app_toasts(app, ids);
        std::lock_guard lock(signal->mutex);
        signal->done = true;
        signal->cv.notify_all();
    });
    if (!started)
        return;
    std::unique_lock lock(signal->mutex);
    // The predicate also covers a thread that finished before the wait began, and wake-ups without
    // a signal. After 100 ms the quit goes on.
    app.clock().wait_for(signal->cv, lock, TOAST_CLEAR_WAIT, [&] { return signal->done; });
}

} // namespace

void prepare_quit(App& app)
{
    app.quitting.store(true);
    finish_pending_save_choices(app);
    // Comes before save_state, so that the saved state already lacks the removed services.
    commit_pending_removals(app, true);
    if (app.has_shared()) {
        delete_partial_files(app);
        save_state(app);
        clear_toasts_briefly(app);
    }
    std::lock_guard lock(app.session_watch.mutex());
    if (app.session_watch.value_locked()) {
        app.system().unwatch_session_lock();
        // Emptied under the lock, so a second run does not end the same watch twice.
        app.session_watch.value_locked().reset();
    }
}

void commit_pending_removals(App& app, bool at_quit)
{
    if (!app.has_shared())
        return;
    auto& shared = app.shared();
    std::vector<std::string> held;
    {
        auto guard = shared.lock();
        // Takes the whole list in one step, so an id is not committed again by a later call.
        held = std::exchange(shared.held_removals, {});
    }
    for (auto& id : held) {
        log_line("committing a removal left waiting by the chrome");
        if (at_quit) {
            commit_removal_at_quit(app, id);
        } else {
            spawn_remove_service_task(app, std::move(id));
        }
    }
}

} // namespace ombrix
