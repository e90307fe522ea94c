#pragma once

// Ending the process and starting the program again with "--restarted".

#include "shell/shared_records.h"

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;
class Shared;

inline constexpr std::string_view RESTART_BUSY_SERVICE =
    "A service is in a call, playing sound or holding an unsent message. Restart once it has finished.";
inline constexpr std::string_view RESTART_BUSY_DOWNLOAD = "A download is still running. Restart once it has finished.";

// Exit code of a relaunch whose new process could not be started.
inline constexpr int RELAUNCH_FAILED_EXIT_CODE = 1;

// The new process's command line: the program's path, "--restarted", then `extra`; never the flags this
// process was started with.
std::vector<std::string> relaunch_args(const std::vector<std::string>& own_args, const std::vector<std::string>& extra);

// Main thread; the process ends here (the sim backend records the code).
void relaunch(App& app, const std::vector<std::string>& extra);

// The chrome's command, run off the main thread: null (as a JSON text) or one error text.
std::expected<std::string, std::string> restart_app(App& app, bool careful);

// A loaded service that a restart would interrupt. Under the state lock.
bool service_is_busy(App& app, const Shared& shared, const std::string& service_id, const ServiceRuntime& runtime);

} // namespace ombrix
