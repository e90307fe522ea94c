/*
 * Turns the downloads an earlier run saved as unfinished into failed entries of the live list and
 * clears away their leftovers. The disk work for all entries comes first, without the state lock;
 * one locked block then drops the entries from the saved state, adds the failed records and
 * requests a save. A file's last write is compared with the moment this run began, so files
 * written since then stay on disk.
 */
#include "downloads/unfinished.h"

#include "base/log.h"
#include "base/time.h"
#include "downloads/download_list.h"
#include "shell/app.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace ombrix {

namespace {

// WebKit is given the path with ".wkdownload" added and writes under that with its own ".wkdownload" added.
constexpr std::string_view PARTIAL_SUFFIXES[] = {".wkdownload", ".wkdownload.wkdownload", ".crdownload"};
constexpr std::string_view CLOSED_BEFORE_IT_FINISHED = "Ombrix closed before it finished";

struct FileFacts {
    bool plain = false; // neither a folder nor a link
    std::uint64_t size = 0;
    std::uint64_t written_ms = 0;
};

// Uses lstat, so a link is described as a link and not as its target. Any failure gives none, not
// just a missing file.
std::optional<FileFacts> look(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    FileFacts facts;
    facts.plain = S_ISREG(st.st_mode);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    // A time before 1970 stays 0. Cast to unsigned, a negative value would become huge and make
    // the file look newer than this run.
    if (st.st_mtim.tv_sec >= 0)
        facts.written_ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                           static_cast<std::uint64_t>(st.st_mtim.tv_nsec / 1000000);
    return facts;
}

std::string_view error_kind(int error)
{
    switch (error) {
    case ENOENT: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EISDIR: return "IsADirectory";
    case EBUSY: return "ResourceBusy";
    case EROFS: return "ReadOnlyFilesystem";
    default: return "Other";
    }
}

// The wall time at which this run began, found by subtracting the monotonic time since then: a
// wall time of 10,000 after running 4,000 gives 6,000. Both steps stop at 0 instead of wrapping,
// and with a start of 0 no file counts as older, so nothing is deleted.
std::uint64_t process_start_ms(App& app)
{
    const auto wall = now_ms(app.clock());
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(app.clock().monotonic() - app.started_at);
    const auto ran_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(0, ran.count()));
    return wall > ran_ms ? wall - ran_ms : 0;
}

} // namespace

void remove_unfinished_file(const std::filesystem::path& path)
{
    if (std::remove(path.c_str()) != 0)
        log_line(fmt::format("couldn't remove an unfinished download: {}", error_kind(errno)));
}

std::optional<FailedUnfinished> examine_unfinished(const SavedDownload& entry, std::uint64_t start_ms)
{
    const std::filesystem::path path(entry.path);
    // A relative path from the state file would name a file under whatever folder the program runs in.
    const bool may_delete = path.is_absolute() && path.has_filename();
    bool found = false;
    std::uint64_t latest = 0;
    for (auto suffix : PARTIAL_SUFFIXES) {
        std::filesystem::path partial(entry.path + std::string(suffix));
        auto facts = look(partial);
        // A folder or link under a partial name neither counts as found nor is touched.
        if (!facts || !facts->plain)
            continue;
        latest = found ? std::max(latest, facts->written_ms) : facts->written_ms;
        found = true;
        if (may_delete && facts->written_ms < start_ms)
            remove_unfinished_file(partial);
    }
    auto own = look(path);
    // A folder, a link, or a non-empty file of at least the saved size counts as complete. With a
    // saved size of 0 one byte is enough; 3 bytes of an expected 10 are not.
    if (own && (!own->plain || (own->size > 0 && own->size >= entry.size))) {
        // With a partial beside it, a complete file still yields a record, dated by the partials
        // alone.
        if (!found)
            return std::nullopt;
    } else if (own) {
        // A file the engine was still writing has its partial name; a non-empty file here may be the
        // user's own, so only an empty one left by an earlier run goes.
        if (may_delete && own->size == 0 && own->written_ms < start_ms)
            remove_unfinished_file(path);
        latest = found ? std::max(latest, own->written_ms) : own->written_ms;
    }
    return FailedUnfinished{entry, latest};
}

void fail_unfinished_downloads(App& app, std::vector<SavedDownload> entries)
{
    const std::uint64_t start_ms = process_start_ms(app);
    std::vector<FailedUnfinished> failed;
    for (const auto& entry : entries)
        if (auto record = examine_unfinished(entry, start_ms))
            failed.push_back(std::move(*record));
    {
        auto& shared = app.shared();
        auto guard = shared.lock();
        // Compares with all the entries passed in, so those found complete leave the state too,
        // while others in the state remain.
        std::erase_if(shared.state.unfinished, [&](const SavedDownload& d) { return std::ranges::find(entries, d) != entries.end(); });
        const auto now = app.clock().monotonic();
        for (const auto& f : failed) {
            auto id = take_download_id(shared);
            if (!id)
                break;
            // The time comes from the files if one was seen, else from the saved entry, else from
            // the clock.
            std::uint64_t finished = f.latest != 0 ? f.latest : f.entry.finished != 0 ? f.entry.finished : now_ms(app.clock());
            shared.downloads.push_back(LiveDownload{.id = *id,
                                                    .service = f.entry.service,
                                                    .name = f.entry.name,
                                                    .path = f.entry.path,
                                                    .state = std::string(DOWNLOAD_FAILED),
                                                    .finished = finished,
                                                    .reason = std::string(CLOSED_BEFORE_IT_FINISHED),
                                                    .progress_at = now});
        }
        trim_live_downloads(shared.downloads);
        shared.request_save();
    }
    // Runs after the guard is gone, since its last step takes the state lock itself.
    emit_downloads(app);
}

} // namespace ombrix
