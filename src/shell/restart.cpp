/*
 * Ends this process and starts the program again, or lets a staged update take that place.
 * restart_app decides: under the state lock it refuses while work would be cut off, then it tries
 * the staged update, and failing that it posts relaunch to the event loop. relaunch runs the quit
 * preparation before the new process is started, and the exit code tells whether that start
 * worked.
 */
#include "shell/restart.h"

#include "base/log.h"
#include "services/sleep.h"
#include "shell/app.h"
#include "shell/quit_preparation.h"
#include "shell/start_flags.h"
#include "updater/staged_update.h"
#include "updater/update_install.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

std::vector<std::string> relaunch_args(const std::vector<std::string>& own_args, const std::vector<std::string>& extra)
{
    std::vector<std::string> args;
    // An empty own command line still gives a first element, so the flag never lands in the
    // program path's place. From {"ombrix", "--quit"} and the extra {"--add"} comes {"ombrix",
    // "--restarted", "--add"}.
    args.push_back(own_args.empty() ? std::string() : own_args.front());
    args.emplace_back(FLAG_RESTARTED);
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

void relaunch(App& app, const std::vector<std::string>& extra)
{
    prepare_quit(app);
    app.system().close_all();
    auto started = app.system().start_program(relaunch_args(app.args(), extra));
    if (!started) {
        // Ending with 0 here would look like a clean restart to whoever watches the process.
        log_line(fmt::format("restart: could not start Ombrix again ({})", started.error()));
        app.system().exit_process(RELAUNCH_FAILED_EXIT_CODE);
        // exit_process can come back under the sim backend; without this return a second exit with
        // 0 would follow.
        return;
    }
    app.system().exit_process(0);
}

bool service_is_busy(App& app, const Shared& shared, const std::string& service_id, const ServiceRuntime& runtime)
{
    if (runtime.audio || runtime.capturing || has_recent_draft(app, runtime) || has_popup_window(app, service_id))
        return true;
    return std::ranges::any_of(shared.downloads, [&](const LiveDownload& d) {
        return d.service == service_id && d.state == DOWNLOAD_ACTIVE;
    });
}

std::expected<std::string, std::string> restart_app(App& app, bool careful)
{
    auto& shared = app.shared();
    {
        auto guard = shared.lock();
        // `careful` adds only the check of each loaded service; an active download refuses the
        // restart either way.
        if (careful) {
            for (const auto& [id, runtime] : shared.runtimes)
                if (runtime.loaded() && service_is_busy(app, shared, id, runtime))
                    return std::unexpected(std::string(RESTART_BUSY_SERVICE));
        }
        if (any_download_active(shared))
            return std::unexpected(std::string(RESTART_BUSY_DOWNLOAD));
    }
    {
        auto& slot = update_slot();
        std::unique_lock lock(slot.mutex);
        if (slot.update && update_applies_on_quit(app, true)) {
            // Released first, so that the slot's mutex is not held here while the installation
            // runs.
            lock.unlock();
            auto installed = install_update_now(app);
            if (installed)
                return std::string("null");
            // With an installation still running the error goes to the caller and nothing is
            // relaunched; other failures are only logged and the plain restart goes on.
            if (update_install_running())
                return std::unexpected(installed.error());
            log_line(fmt::format("restart: the update was not installed ({}); restarting without it", installed.error()));
        }
    }
    // "null" after this means that the relaunch is queued, not that it has happened.
    if (!app.loop().post([&app] { relaunch(app, {}); }))
        return std::unexpected(std::string("the event loop has ended"));
    return std::string("null");
}

} // namespace ombrix
