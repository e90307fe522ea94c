#pragma once

// The state saver: one long-lived thread that turns bursts of save requests into single saves of
// state.json, tells the user when saving fails and when it works again, logs slow saves, and keeps the
// daily backups.

#include "platform/clock.h"
#include "platform/threads.h"
#include "state/file_ops.h"
#include "state/save_requests.h"
#include "state/save_source.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ombrix {

inline constexpr std::string_view SAVER_THREAD_NAME = "saver";
// While saving fails, a save is tried at least this often.
inline constexpr std::chrono::seconds FAILED_SAVE_RETRY{30};
// The pause after each save, during which requests gather for the next one.
inline constexpr std::chrono::milliseconds AFTER_SAVE_PAUSE{100};

struct SaverSetup {
    std::filesystem::path state_path;
    // Wall units; see DailyBackups. None after an update, after a load that told the user something, or
    // when last_version could not be read.
    std::optional<std::uint64_t> version_start_time;
    FileOps* files = nullptr;         // null: the real file system
    platform::Clock* clock = nullptr; // null: the real clock
};

// The saver's body: serves requests until `requests` is closed. Requests still waiting then are served
// first; a deferred backup is dropped.
void run_state_saver(SaveRequestReceiver& requests, SaveSource& source, const SaverSetup& setup);

// Starts the thread "saver" running run_state_saver; it ends when `requests` is closed and is joined when
// the answered Thread is released.
std::expected<platform::Thread, std::string> start_state_saver(std::shared_ptr<SaveRequestReceiver> requests,
                                                               std::shared_ptr<SaveSource> source,
                                                               SaverSetup setup);

// A file time as the wall units of the clock (100 ns since 1601), for version_start_time.
std::uint64_t wall_time_of(std::filesystem::file_time_type time);

} // namespace ombrix
