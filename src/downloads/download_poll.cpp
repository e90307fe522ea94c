/*
 * Finds downloads that ended without their handlers reporting it. Each poll passes on the counts
 * of the watched operations, finishes those no longer in progress and notes which have stopped
 * moving. Active downloads without a healthy operation go to a background thread, which finishes
 * those whose file has the expected size. The operations and the stall table belong to the main
 * thread. The download list is copied under the state lock, which is released before
 * note_download_progress and finish_download take it themselves.
 */
#include "downloads/download_poll.h"

#include "downloads/download_operations.h"
#include "downloads/download_progress.h"
#include "downloads/path_text.h"
#include "shell/app.h"
#include "shell/background_thread.h"
#include "shell/shared.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

// Allows one size check at a time. The poll sets it before starting the thread, and the thread
// clears it when done.
std::atomic<bool> size_job_running{false};

struct Stall {
    // No real count equals -1, so the first poll always records a change, even at 0 bytes.
    std::int64_t last_received = -1;
    std::uint8_t unchanged = 0;
};

// Main thread only, like the operations it follows.
std::vector<std::pair<fs::path, Stall>>& stall_table()
{
    thread_local std::vector<std::pair<fs::path, Stall>> table;
    return table;
}

bool among(const std::vector<fs::path>& paths, const fs::path& p)
{
    return std::ranges::any_of(paths, [&](const fs::path& q) { return same_path(p, q); });
}

} // namespace

void poll_download_progress(App& app)
{
    auto& shared = app.shared();
    std::vector<fs::path> active;
    {
        auto guard = shared.lock();
        for (const auto& d : shared.downloads)
            if (d.state == DOWNLOAD_ACTIVE)
                active.push_back(d.path);
    }
    auto& operations = watched_operations();
    std::erase_if(operations, [&](const auto& op) {
        auto path = op->result_path();
        return !path || !among(active, *path);
    });
    auto& stalls = stall_table();
    // Entries go with their download, so a later one to the same path starts counting afresh.
    std::erase_if(stalls, [&](const auto& entry) { return !among(active, entry.first); });

    std::vector<fs::path> healthy;
    // Finishing an operation erases it from the live list, so the loop walks a copy, which also
    // keeps each operation alive during the calls.
    auto snapshot = operations;
    for (const auto& op : snapshot) {
        auto path = op->result_path();
        if (!path)
            continue;
        auto state = op->state();
        // An operation that cannot be read is left out of the healthy list, so its download
        // becomes a candidate for the size check.
        if (!state)
            continue;
        if (*state != platform::DownloadState::in_progress) {
            std::erase_if(operations, [&](const auto& held) { return held == op; });
            finish_download(app, *path, *state == platform::DownloadState::completed);
            continue;
        }
        auto received = op->bytes_received();
        auto total = op->total_bytes();
        if (!received || !total)
            continue;
        note_download_progress(app, *path, static_cast<std::uint64_t>(std::max<std::int64_t>(*received, 0)),
                               static_cast<std::uint64_t>(std::max<std::int64_t>(*total, 0)));
        auto entry = std::ranges::find_if(stalls, [&](const auto& e) { return same_path(e.first, *path); });
        if (entry == stalls.end()) {
            stalls.push_back({*path, Stall{}});
            entry = stalls.end() - 1;
        }
        auto& stall = entry->second;
        bool stalled = false;
        if (*received == stall.last_received) {
            if (stall.unchanged < 255)
                ++stall.unchanged;
            // With 500 of 1000 bytes, the first poll records the count and the second unchanged
            // one after it stalls the download. At 1000 of 1000 it takes twelve unchanged polls.
            // The cap at 255 keeps the counter from wrapping to 0 and looking healthy again.
            stalled = stall.unchanged >= STALL_POLLS &&
                      (stall.unchanged > STALL_POLLS_AT_TOTAL || *received < *total);
        } else {
            stall.last_received = *received;
            stall.unchanged = 0;
        }
        if (!stalled)
            healthy.push_back(*path);
    }
    snapshot.clear();

    std::vector<std::pair<fs::path, std::uint64_t>> candidates;
    {
        auto guard = shared.lock();
        for (const auto& d : shared.downloads)
            if (d.state == DOWNLOAD_ACTIVE && d.total != 0 && !among(healthy, d.path))
                candidates.emplace_back(d.path, d.total);
    }
    // The order matters: the flag is set only when there are candidates, otherwise it would stay
    // set with no thread to clear it.
    if (candidates.empty() || size_job_running.exchange(true))
        return;
    auto started = start_background_thread("download size check", [&app, candidates = std::move(candidates)]() mutable {
        complete_sized_downloads(app, std::move(candidates));
    });
    // The thread body will not run in this case, so the flag is cleared here or no later check
    // could start.
    if (!started)
        size_job_running.store(false, std::memory_order_release);
}

void complete_sized_downloads(App& app, std::vector<std::pair<fs::path, std::uint64_t>> candidates)
{
    for (const auto& [path, expected] : candidates) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == expected) {
            // The counts are filled in first, so the history records the full size. If the main
            // thread has finished the download meanwhile, neither call finds an active entry to
            // change.
            note_download_progress(app, path, expected, expected);
            finish_download(app, path, true);
        }
    }
    size_job_running.store(false, std::memory_order_release);
}

bool size_check_running()
{
    return size_job_running.load(std::memory_order_acquire);
}

} // namespace ombrix
