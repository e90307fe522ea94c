#pragma once

// Loading the state at start-up: the state to run with, and what the run may do with the state file.
// Whatever the file holds (nothing, a lock by another program, an unreadable or damaged text, a partly
// readable one, a newer format) the result is usable; a file that cannot be used as it is stays on disk,
// moved or copied aside.

#include "platform/clock.h"
#include "state/app_state.h"
#include "state/file_ops.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ombrix {

struct LoadedState {
    AppState state;
    std::optional<std::string> notice; // one message for the user, shown when the chrome is ready; never empty
    bool saving = true;                // false: this run never writes state.json
    bool restored = false;             // taken from a daily backup at this start
    bool unreadable = false;           // the file could not be opened or read
};

// The waits before the eight retries of a failed read (5 s in all).
inline constexpr std::array<std::chrono::milliseconds, 8> READ_RETRY_DELAYS = {
    std::chrono::milliseconds{100},  std::chrono::milliseconds{200},  std::chrono::milliseconds{300},
    std::chrono::milliseconds{500},  std::chrono::milliseconds{700},  std::chrono::milliseconds{1000},
    std::chrono::milliseconds{1100}, std::chrono::milliseconds{1100},
};
// A daily backup larger than this is not taken in place of a damaged state file.
inline constexpr std::uint64_t MAX_RESTORED_BACKUP_BYTES = 8'388'608;

struct LoadOptions {
    FileOps* files = nullptr;         // null: the real file system
    platform::Clock* clock = nullptr; // null: the real clock; the retry waits, `now` and today's date
    // The total physical memory for a first start's tuning; empty: asked of the system.
    std::function<std::optional<std::uint64_t>()> total_memory;
};

// Reads state.json in `config_folder`. Never fails: every problem ends in a usable state. Runs on the
// start-up thread before any other thread touches the state file; the retries block it for at most 5 s.
LoadedState load_state(const std::filesystem::path& config_folder, const LoadOptions& options = {});

// The same for the state file at `state_path`.
LoadedState load_state_file(const std::filesystem::path& state_path, const LoadOptions& options = {});

// How a path is shown to the user: without the "\\?\" prefix of a long Windows path ("\\?\UNC\" becomes
// "\\").
std::string display_path(const std::filesystem::path& path);

} // namespace ombrix
