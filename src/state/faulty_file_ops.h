#pragma once

// A FileOps for tests and the scenario driver: the real file system, with chosen operations failing the
// way they fail on Windows when another program holds a file (a rename refused while the target is open,
// a read refused with "busy" or a sharing violation, a flush that fails). The tests run as root, so such
// failures cannot be made with file permissions; they are injected here.

#include "state/file_ops.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

class FaultyFileOps final : public FileOps {
public:
    // Answers the error to inject for one call, or none to let the real operation run.
    using Fault = std::function<std::optional<IoError>(const std::filesystem::path& path)>;

    explicit FaultyFileOps(FileOps& real = real_file_ops()) : m_real(real) {}

    // Set before the operations run; each is called for every call of its operation.
    Fault read_fault;
    Fault metadata_fault;       // metadata and entry_metadata
    Fault create_fault;         // create_new
    Fault write_fault;          // NewFile::write, with the created file's path
    Fault flush_fault;          // NewFile::flush, with the created file's path
    Fault rename_fault;         // with the target path
    Fault sync_folder_fault;    // with the folder
    Fault remove_fault;
    Fault list_fault;

    // Calls made so far, failed ones included.
    std::atomic<int> reads{0};
    std::atomic<int> renames{0};
    std::atomic<int> flushes{0};
    std::atomic<int> removes{0};
    std::atomic<int> folder_syncs{0};
    // What happened, in order: "rename <target>" and "sync <folder>".
    std::vector<std::string> steps() const;

    // The errors Windows gives in these cases, with their codes and messages.
    static IoError sharing_violation();
    static IoError lock_violation();
    static IoError busy();
    static IoError access_denied();
    static IoError disk_full();
    static IoError not_found();

    // A fault that fails the first `n` calls whose path is `path` with `error`, then lets them through.
    static Fault fail_times(std::filesystem::path path, int n, IoError error);
    // A fault that fails every call whose path is `path`.
    static Fault fail_always(std::filesystem::path path, IoError error);

    IoResult<std::string> read(const std::filesystem::path& path) override;
    IoResult<FileMeta> metadata(const std::filesystem::path& path) override;
    IoResult<FileMeta> entry_metadata(const std::filesystem::path& path) override;
    IoResult<void> create_folders(const std::filesystem::path& folder) override;
    IoResult<std::unique_ptr<NewFile>> create_new(const std::filesystem::path& path) override;
    IoResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    IoResult<void> sync_folder(const std::filesystem::path& folder) override;
    IoResult<void> remove(const std::filesystem::path& path) override;
    IoResult<std::vector<std::string>> list(const std::filesystem::path& folder) override;

private:
    void note_step(std::string step);

    FileOps& m_real;
    mutable std::mutex m_steps_mutex;
    std::vector<std::string> m_steps;
};

} // namespace ombrix
