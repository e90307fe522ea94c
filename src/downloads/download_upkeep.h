#pragma once

// The upkeep of the download list that its commands start: the re-check of finished files, the write test
// of a chosen folder, the recent requests to download again, and the settling of a cancelled save choice.

#include "shell/shared_records.h"
#include "state/live_download.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class App;
class Shared;

inline constexpr auto DOWNLOAD_REQUEST_LIFETIME = std::chrono::seconds(10);

// A probe file ".ombrix-<uuid>" can be made as a new file in the folder and deleted again.
bool folder_is_writable(const std::filesystem::path& folder);

// Removes every request of download `id` and every one 10 whole seconds old or older.
void forget_download_request(std::vector<RecentDownloadRequest>& requests, std::uint32_t id,
                             platform::Clock::Instant now);

// Starts the re-check of finished downloads on a thread of its own, unless one runs.
void start_download_recheck(App& app);
// A re-check thread is running (tests wait for it before the application goes).
bool download_recheck_running();
// The thread body: drops the finished downloads whose file is gone from a folder that is still there,
// with their history entries.
void recheck_done_downloads(App& app);

// Under the state lock: the save choice of download `id` answered with no place. The record waiting for
// it leaves the list; answers its state and path for discard_download, none when nothing waited.
struct SaveChoiceResult {
    std::string state;
    std::filesystem::path path;
};
std::optional<SaveChoiceResult> apply_no_save_choice(Shared& shared, std::uint32_t id);

// Without the state lock: what a cancelled save choice leaves behind. A finished staged file is deleted;
// a running one has its engine operation cancelled first.
void discard_download(App& app, const std::string& state, const std::filesystem::path& path);

} // namespace ombrix
