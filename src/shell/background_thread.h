#pragma once

#include <expected>
#include <functional>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ombrix {

// Starts a thread that runs on unowned until its body returns; the error is the system's reason.
std::expected<void, std::string> start_background_thread(std::string name, std::function<void()> body);

// Threads of these two functions whose bodies have not returned yet; the scenario driver waits for them
// to settle.
int background_threads_running();
// The ids of those whose bodies have begun (a thread just started may be counted above but not here yet).
std::vector<std::thread::id> background_thread_ids();
// Those started whose bodies have not begun: nothing is known yet of what they will wait for.
int background_threads_starting();

// A long-lived thread that is not one of these counts itself as running while it has work (+1 when work
// arrives, -1 when it waits for new work without a deadline), so that the driver waits for it too.
void count_background_work(int delta);

// The same for a thread the program cannot do without: a failure to start it stops the process.
void start_needed_thread(std::string name, std::function<void()> body);

} // namespace ombrix
