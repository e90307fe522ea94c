#pragma once

// The combined progress of the running downloads on the main window's taskbar button: none, an
// indeterminate bar while a size is unknown, else the percentage; changes reach the window at most every
// 500 ms while a bar shows, except that the bar goes at once when the last download ends.

#include <chrono>
#include <cstdint>
#include <span>
#include <utility>

namespace ombrix {

class App;

inline constexpr std::chrono::milliseconds TASKBAR_PACE{500};

struct TaskbarState {
    std::uint8_t kind = 0; // 0 none, 1 indeterminate, 2 normal
    int value = 0;         // percent, for kind 2
    bool operator==(const TaskbarState&) const = default;
};

// From (received, total) of every running download.
TaskbarState taskbar_state(std::span<const std::pair<std::uint64_t, std::uint64_t>> running);

// Two states show the same bar.
bool same_bar(TaskbarState a, TaskbarState b);

// The last step of emit_downloads; takes the state lock briefly.
void update_taskbar_progress(App& app);

} // namespace ombrix
