#pragma once

// Installing the staged update, on demand or when the program quits.

#include "updater/staged_update.h"
#include "updater/update_failure.h"

#include <atomic>
#include <expected>
#include <string>

namespace ombrix {
class App;
}

namespace ombrix::updater {

inline constexpr std::string_view ALREADY_INSTALLING = "The update is already being installed.";
inline constexpr std::string_view NOTHING_READY = "No update is ready";
inline constexpr std::string_view UNREADABLE_DOWNLOAD =
    "Couldn’t read the downloaded update. Restart Ombrix to fetch it again.";
inline constexpr std::string_view CANNOT_REPLACE_ITSELF =
    "Ombrix can’t replace itself where it runs now. Move it to a folder you own (on a Mac, Applications), or "
    "download the new version.";
inline constexpr std::string_view DOWNLOAD_RUNNING =
    "A download is still running. Restart to update once it has finished.";

// Verifies the bytes against the record and hands them to the installer, which ends the process; the
// exit hook prepares the quit first. Returns only when that failed.
std::expected<void, Failure> verify_then_install(App& app, const PendingUpdate& update, const std::string& bytes);

// The job behind an install on demand.
std::expected<void, std::string> install_task(App& app);

} // namespace ombrix::updater

namespace ombrix {

// Set just before the install on quit, which the exit event has prepared already.
std::atomic<bool>& update_installing_on_quit();
// Verifies the bytes and hands them to the installer, which ends the process; the error (the updater's
// own text) when it returns.
std::expected<void, std::string> verify_and_install(App& app, const PendingUpdate& update, const std::string& bytes);
// Installs the waiting update now; a started installer ends the process. The user's sentence otherwise.
std::expected<void, std::string> install_update_now(App& app);

} // namespace ombrix
