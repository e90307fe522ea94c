#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace ombrix::platform {

// Names the calling thread; the name shows in crash records and debuggers (cut to the platform's limit).
void set_current_thread_name(std::string_view name);

// The calling thread's name, or empty when it has none.
std::string current_thread_name();

bool is_process_main_thread();

// Starts a thread with a name and, when `stack_bytes` is not 0, a stack of that size. The error is the
// system's reason when the thread could not be created.
std::expected<std::jthread, std::string> spawn_thread(std::string name, std::size_t stack_bytes,
                                                     std::function<void()> body);

} // namespace ombrix::platform
