/*
 * Replaces files by writing a temporary beside the target and renaming it into place. The locked
 * variant takes the global write lock, resolves links and passes the real path to the general
 * write; the short overload supplies the real file system and clock. Until the rename, a failure
 * touches only the temporary.
 */
#include "state/write_atomic.h"

#include "platform/posix/real_clock.h"
#include "state/resolve_path.h"

namespace ombrix {

namespace fs = std::filesystem;

fs::path temp_path_for(const fs::path& target)
{
    return target.parent_path() / with_extension(target.filename().string(), "json.tmp");
}

IoResult<void> write_atomic(const fs::path& target, std::string_view bytes, bool flush, FileOps& files,
                            platform::Clock& clock)
{
    fs::path parent = target.parent_path();
    if (!parent.empty()) {
        if (auto made = files.create_folders(parent); !made)
            return made;
    }

    // A temporary left by an interrupted write would make create_new fail, so it is removed first.
    // The result is ignored: if it is still there, create_new reports it.
    fs::path temp = temp_path_for(target);
    (void)files.remove(temp);

    auto file = files.create_new(temp);
    if (!file)
        return std::unexpected(std::move(file.error()));
    IoResult<void> written = (*file)->write(bytes);
    if (written && flush)
        written = (*file)->flush();
    // Closed before the rename or the removal, which some systems refuse while a file is open.
    file->reset();
    if (!written) {
        (void)files.remove(temp);
        return written;
    }

    IoResult<void> renamed = files.rename(temp, target);
    for (int retry = 0; !renamed && retry < RENAME_RETRIES; ++retry) {
        clock.sleep_for(RENAME_RETRY_WAIT);
        renamed = files.rename(temp, target);
    }
    if (!renamed) {
        (void)files.remove(temp);
        return renamed;
    }
    // The rename is only an entry in the folder: until the folder reaches the disk, a power cut can bring
    // back the old name, or none.
    if (flush)
        return files.sync_folder(parent);
    return {};
}

IoResult<void> write_atomic(const fs::path& target, std::string_view bytes, bool flush)
{
    return write_atomic(target, bytes, flush, real_file_ops(), platform::posix::real_clock());
}

std::mutex& state_write_lock()
{
    // Allocated and never destroyed, so a thread still writing during program exit finds a live
    // mutex.
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

IoResult<void> write_file_locked(const fs::path& path, std::string_view text, FileOps& files,
                                 platform::Clock& clock)
{
    std::lock_guard lock(state_write_lock());
    // Resolved first, because a rename over a link would replace the link and not the file behind
    // it.
    return write_atomic(resolve_path(path), text, true, files, clock);
}

} // namespace ombrix
