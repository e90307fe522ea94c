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

// A long-lived thread that is not one of these counts itself as running while it has work (+1 when work
// arrives, -1 when it waits for new work without a deadline), so that the driver waits for it too.
void count_background_work(int delta);

// The same for a thread the program cannot do without: a failure to start it stops the process.
void start_needed_thread(std::string name, std::function<void()> body);

} // namespace ombrix
