/*
 * Puts chosen failures in front of real file operations for tests. A guarded call first asks its
 * fault function about the path: an answer is returned as the error and the real operation is not
 * run, while no answer lets it through. Files made by create_new are wrapped, so their writes and
 * flushes pass the same gate. Where a call is counted, the counter goes up before the fault is
 * asked, so refused calls count too.
 */
#include "state/faulty_file_ops.h"

#include <memory>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

std::optional<IoError> injected(const FaultyFileOps::Fault& fault, const fs::path& path)
{
    if (!fault)
        return std::nullopt;
    return fault(path);
}

// Looks the faults up in its owner at each call, so a fault set after the file was created still
// applies, and the owner must outlive the file. m_path stays the path given at creation, even
// after a rename.
class FaultyNewFile final : public NewFile {
public:
    FaultyNewFile(std::unique_ptr<NewFile> real, fs::path path, FaultyFileOps& owner)
        : m_real(std::move(real)), m_path(std::move(path)), m_owner(owner)
    {
    }

    IoResult<void> write(std::string_view bytes) override
    {
        if (auto error = injected(m_owner.write_fault, m_path))
            return std::unexpected(std::move(*error));
        return m_real->write(bytes);
    }

    IoResult<void> flush() override
    {
        ++m_owner.flushes;
        if (auto error = injected(m_owner.flush_fault, m_path))
            return std::unexpected(std::move(*error));
        return m_real->flush();
    }

private:
    std::unique_ptr<NewFile> m_real;
    fs::path m_path;
    FaultyFileOps& m_owner;
};

// Kind, code and text are set by hand, so a test gets the same error on any platform.
IoError windows_error(IoErrorKind kind, int code, std::string message)
{
    return IoError{kind, code, std::move(message)};
}

} // namespace

IoError FaultyFileOps::sharing_violation()
{
    return windows_error(IoErrorKind::sharing_violation, 32,
                         "The process cannot access the file because it is being used by another process.");
}

IoError FaultyFileOps::lock_violation()
{
    return windows_error(IoErrorKind::lock_violation, 33,
                         "The process cannot access the file because another process has locked a portion of "
                         "the file.");
}

IoError FaultyFileOps::busy()
{
    return windows_error(IoErrorKind::busy, 170, "The requested resource is in use.");
}

IoError FaultyFileOps::access_denied()
{
    return windows_error(IoErrorKind::permission_denied, 5, "Access is denied.");
}

IoError FaultyFileOps::disk_full()
{
    return windows_error(IoErrorKind::other, 112, "There is not enough space on the disk.");
}

IoError FaultyFileOps::not_found()
{
    return windows_error(IoErrorKind::not_found, 2, "The file is not there.");
}

// Fails the first n calls for this exact path, then lets the rest through: with n of 2, the third
// call reaches the real operation. Calls for other paths use up nothing, and an n of 0 or less
// never fails.
FaultyFileOps::Fault FaultyFileOps::fail_times(fs::path path, int n, IoError error)
{
    struct Counter {
        std::mutex mutex;
        int left;
    };
    // Held by a shared pointer, so copies of the returned function draw on one count; the mutex
    // could not be copied with the lambda.
    auto counter = std::make_shared<Counter>();
    counter->left = n;
    return [path = std::move(path), counter, error = std::move(error)](const fs::path& p) -> std::optional<IoError> {
        if (p != path)
            return std::nullopt;
        std::lock_guard lock(counter->mutex);
        if (counter->left <= 0)
            return std::nullopt;
        --counter->left;
        return error;
    };
}

FaultyFileOps::Fault FaultyFileOps::fail_always(fs::path path, IoError error)
{
    return [path = std::move(path), error = std::move(error)](const fs::path& p) -> std::optional<IoError> {
        if (p != path)
            return std::nullopt;
        return error;
    };
}

IoResult<std::string> FaultyFileOps::read(const fs::path& path)
{
    ++reads;
    if (auto error = injected(read_fault, path))
        return std::unexpected(std::move(*error));
    return m_real.read(path);
}

IoResult<FileMeta> FaultyFileOps::metadata(const fs::path& path)
{
    if (auto error = injected(metadata_fault, path))
        return std::unexpected(std::move(*error));
    return m_real.metadata(path);
}

IoResult<FileMeta> FaultyFileOps::entry_metadata(const fs::path& path)
{
    // Shares metadata_fault with metadata, so one fault can refuse both kinds of lookup.
    if (auto error = injected(metadata_fault, path))
        return std::unexpected(std::move(*error));
    return m_real.entry_metadata(path);
}

IoResult<void> FaultyFileOps::create_folders(const fs::path& folder)
{
    // Folder creation has no fault and no counter and goes straight through.
    return m_real.create_folders(folder);
}

IoResult<std::unique_ptr<NewFile>> FaultyFileOps::create_new(const fs::path& path)
{
    if (auto error = injected(create_fault, path))
        return std::unexpected(std::move(*error));
    auto real = m_real.create_new(path);
    if (!real)
        return std::unexpected(std::move(real.error()));
    return std::make_unique<FaultyNewFile>(std::move(*real), path, *this);
}

IoResult<void> FaultyFileOps::rename(const fs::path& from, const fs::path& to)
{
    ++renames;
    // The fault is asked about the target, so a test names the final file and not the one it is
    // renamed from.
    if (auto error = injected(rename_fault, to))
        return std::unexpected(std::move(*error));
    auto renamed = m_real.rename(from, to);
    // Noted only after success, so steps() lists what took place, in order. Together with the sync
    // notes this lets a test check that a folder is synced after the rename.
    if (renamed)
        note_step("rename " + to.string());
    return renamed;
}

IoResult<void> FaultyFileOps::sync_folder(const fs::path& folder)
{
    ++folder_syncs;
    if (auto error = injected(sync_folder_fault, folder))
        return std::unexpected(std::move(*error));
    auto synced = m_real.sync_folder(folder);
    if (synced)
        note_step("sync " + folder.string());
    return synced;
}

std::vector<std::string> FaultyFileOps::steps() const
{
    // The copy is made under the lock, so a caller can go through it while another thread adds
    // steps.
    std::lock_guard lock(m_steps_mutex);
    return m_steps;
}

void FaultyFileOps::note_step(std::string step)
{
    std::lock_guard lock(m_steps_mutex);
    m_steps.push_back(std::move(step));
}

IoResult<void> FaultyFileOps::remove(const fs::path& path)
{
    ++removes;
    if (auto error = injected(remove_fault, path))
        return std::unexpected(std::move(*error));
    return m_real.remove(path);
}

IoResult<std::vector<std::string>> FaultyFileOps::list(const fs::path& folder)
{
    // The fault gets the folder's path, not those of its entries.
    if (auto error = injected(list_fault, folder))
        return std::unexpected(std::move(*error));
    return m_real.list(folder);
}

} // namespace ombrix
