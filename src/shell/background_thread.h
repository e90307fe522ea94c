#pragma once

#include <expected>
#include <functional>
#include <atomic>
#include <string>

namespace ombrix {

// Starts a thread that runs on unowned until its body returns; the error is the system's reason.
std::expected<void, std::string> start_background_thread(std::string name, std::function<void()> body);

// Threads of these two functions whose bodies have not returned yet; the scenario driver waits for them
// to settle.
int background_threads_running();

// The same for a thread the program cannot do without: a failure to start it stops the process.
void start_needed_thread(std::string name, std::function<void()> body);

} // namespace ombrix
