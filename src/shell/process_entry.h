#pragma once

// The first code of the program: "--version", the environment, the application context, the one-instance
// rule, the command channel and the event loop, in that order.

#include "platform/system.h"

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

inline constexpr std::string_view VERSION_LINE = "Ombrix 0.1.0\n";
inline constexpr std::size_t CONTEXT_STACK_BYTES = 8'388'608;
inline constexpr int CONTEXT_PANIC_EXIT_CODE = 101;
inline constexpr int NO_DESKTOP_EXIT_CODE = 1;

// The variables through which another program could steer the web-view runtime, removed at start in this
// order. The last is this program's own switch that would let an automation client control its views.
inline constexpr std::array<std::string_view, 7> STEERING_VARIABLES = {
    "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
    "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER",
    "WEBVIEW2_USER_DATA_FOLDER",
    "WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
    "WEBKIT_INSPECTOR_SERVER",
    "WEBKIT_INSPECTOR_HTTP_SERVER",
    "OMBRIX_WEBVIEW_AUTOMATED",
};

// What the entry needs from the program that hosts it (the desktop program or the scenario driver).
struct ProcessHost {
    ProcessHost();
    ~ProcessHost();
    ProcessHost(const ProcessHost&) = delete;
    ProcessHost& operator=(const ProcessHost&) = delete;

    std::vector<std::string> args; // the program's path first
    // Writes to standard output under its lock; false when the write failed.
    std::function<bool(std::string_view)> write_stdout;
    // Removes one variable from the process environment; a variable that is not set is no failure.
    std::function<std::expected<void, std::string>(std::string_view name)> remove_env;
    // Builds the application context; an exception means it panicked.
    std::function<void()> build_context;
    // Makes the platform once the environment is clean and the context is built.
    std::function<std::unique_ptr<platform::System>()> make_system;
    // Called with the application handle before the loop runs (observers of the scenario driver).
    std::function<void(App&)> before_run;

    // Filled by run_process: they live as long as the host.
    std::unique_ptr<platform::System> system;
    std::unique_ptr<App> app;
};

// Removes STEERING_VARIABLES in order; the first failure names the variable and the error.
std::expected<void, std::string> remove_steering_variables(
    const std::function<std::expected<void, std::string>(std::string_view)>& remove_env);

// Runs `build` on a thread with an 8 MiB stack and waits for it: 0, or 101 when it panicked (after a line
// on standard error). A thread that cannot be created stops the process.
int build_context_on_large_stack(const std::function<void()>& build);

// The whole entry. Answers the exit code when the process is to end without running the loop ("--version",
// a panicking context, a launch handed to the running instance, a first launch without a desktop); none when the loop ran: then the process
// ends through the exit path, or, on the sim backend, the caller steps the loop from here on.
std::optional<int> run_process(ProcessHost& host);

} // namespace ombrix
