/*
 * Keeps the download list in step with the disk and clears up after a cancelled save choice. The
 * re-check copies what it needs under the state lock, looks at the disk without it, then locks
 * again to remove what is gone. For a cancelled choice, apply_no_save_choice takes the record out
 * under the lock, and its result goes to discard_download once the lock is free.
 */
#include "downloads/download_upkeep.h"

#include "base/log.h"
#include "base/uuid.h"
#include "downloads/download_list.h"
#include "downloads/download_operations.h"
#include "downloads/path_text.h"
#include "shell/app.h"
#include "shell/background_thread.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ombrix {

namespace {

// Set by start_download_recheck, and cleared at the end of the thread body or when no thread could
// be started.
std::atomic<bool> recheck_running{false};

// Tests that the path can be reached, not that its content can be read. stat follows links, so a
// link to a missing file counts as gone.
bool readable(const std::filesystem::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

} // namespace

bool folder_is_writable(const std::filesystem::path& folder)
{
    const auto probe = folder / (".ombrix-" + new_uuid());
    // O_EXCL makes the open fail if the name is already there, so the unlink below removes only a
    // file made here.
    int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return ::unlink(probe.c_str()) == 0;
}

void forget_download_request(std::vector<RecentDownloadRequest>& requests, std::uint32_t id,
                             platform::Clock::Instant now)
{
    std::erase_if(requests, [&](const RecentDownloadRequest& r) {
        return r.id == id || now - r.created >= DOWNLOAD_REQUEST_LIFETIME;
    });
}

void start_download_recheck(App& app)
{
    // The exchange tests and sets in one step, so two callers can't both start a thread.
    if (recheck_running.exchange(true))
        return;
    auto started = start_background_thread("download recheck", [&app] { recheck_done_downloads(app); });
    if (!started)
        recheck_running.store(false, std::memory_order_release);
}

bool download_recheck_running()
{
    return recheck_running.load(std::memory_order_acquire);
}

void recheck_done_downloads(App& app)
{
    struct Copied {
        std::uint32_t id;
        std::filesystem::path path;
    };
    auto& shared = app.shared();
    std::vector<Copied> done;
    {
        auto guard = shared.lock();
        // A finished record that still has a destination is left out of the re-check.
        for (const auto& d : shared.downloads)
            if (d.state == DOWNLOAD_DONE && !d.destination)
                done.push_back({d.id, d.path});
    }
    std::vector<Copied> gone;
    for (const auto& d : done) {
        // A bare file name has an empty parent and a root is its own parent; neither gives a
        // folder to test.
        auto parent = d.path.parent_path();
        if (parent.empty() || parent == d.path)
            continue;
        // The folder must still be there: when a drive is unplugged, its mount folder often goes
        // with it, and the records should outlast that.
        if (!readable(d.path) && readable(parent))
            gone.push_back(d);
    }
    bool removed = false;
    if (!gone.empty()) {
        auto guard = shared.lock();
        const auto before_list = shared.downloads.size();
        const auto before_history = shared.state.downloads.size();
        std::erase_if(shared.downloads, [&](const LiveDownload& d) {
            // The list may have changed while the lock was free, so both the id and the path must
            // still match.
            return std::ranges::any_of(gone, [&](const Copied& g) { return g.id == d.id && same_path(g.path, d.path); });
        });
        for (const auto& g : gone) {
            // The history entry stays while another record has the same path, for example after
            // the file was downloaded again.
            bool still_listed = std::ranges::any_of(shared.downloads, [&](const LiveDownload& d) { return same_path(d.path, g.path); });
            if (still_listed)
                continue;
            std::erase_if(shared.state.downloads, [&](const SavedDownload& s) { return s.path == g.path.native(); });
        }
        removed = shared.downloads.size() < before_list || shared.state.downloads.size() < before_history;
        if (removed)
            shared.request_save();
    }
    if (removed)
        emit_downloads(app);
    // Cleared last, after the final use of `app`, so whoever waits for the flag may then take the
    // application down.
    recheck_running.store(false, std::memory_order_release);
}

std::optional<SaveChoiceResult> apply_no_save_choice(Shared& shared, std::uint32_t id)
{
    // A second answer for the same download finds no waiting record and gets none.
    auto it = std::ranges::find_if(shared.downloads, [&](const LiveDownload& d) { return d.id == id && d.awaiting_save; });
    if (it == shared.downloads.end())
        return std::nullopt;
    SaveChoiceResult result{it->state, it->path};
    shared.downloads.erase(it);
    shared.request_save();
    return result;
}

void discard_download(App& app, const std::string& state, const std::filesystem::path& path)
{
    if (state == DOWNLOAD_DONE) {
        if (std::remove(path.c_str()) != 0)
            log_line(fmt::format("download: couldn't remove a file whose save was cancelled ({})", std::strerror(errno)));
    } else if (state == DOWNLOAD_ACTIVE) {
        // This path does its work at once and in order: the operation is cancelled first, then the
        // file and its partial forms, such as "a.pdf.crdownload", are removed.
        if (app.quitting.load() && app.loop().on_main_thread()) {
            // Jobs posted now would run after the process is gone, and the record has left the list, so
            // nothing else would remove the engine's partial file from the staging folder.
            cancel_operations_now(path);
            (void)std::remove(path.c_str());
            for (const char* suffix : {".crdownload", ".wkdownload", ".wkdownload.wkdownload"})
                (void)std::remove((path.native() + suffix).c_str());
            return;
        }
        // The removal is posted after the cancel, with its own copy of the path, since the
        // caller's may be gone when the job runs.
        cancel_download_operation(app, path);
        (void)app.loop().post([path] { (void)std::remove(path.c_str()); });
    }
}

} // namespace ombrix
