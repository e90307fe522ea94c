#pragma once

// The file operations the state files are written and read with, behind one narrow interface: the real
// POSIX file system, or a double that makes single operations fail the way another program holding a file
// open makes them fail on Windows (see faulty_file_ops.h).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// The kinds the state files' callers tell apart; everything else is `other`.
enum class IoErrorKind {
    not_found, // the file or one of its folders does not exist
    permission_denied,
    busy,
    sharing_violation, // the file is open elsewhere without sharing what we asked for
    lock_violation,    // part of the file is locked elsewhere
    already_exists,
    other,
};

struct IoError {
    IoErrorKind kind = IoErrorKind::other;
    int code = 0;        // the system's error number
    std::string message; // the system's message for it

    // The text log lines and notices show: "{message} (os error {code})".
    std::string display() const;
};

template <class T>
using IoResult = std::expected<T, IoError>;

IoError io_error_from_errno(int error_number);

// The one-word name of the error's kind for log lines: "NotFound", "PermissionDenied", "ResourceBusy",
// "AlreadyExists" or "Other".
std::string_view io_error_kind_name(const IoError& error);

struct FileMeta {
    std::uint64_t size = 0;
    bool is_directory = false;
    bool is_symlink = false;
    std::uint64_t last_write = 0; // in the units of Clock::wall_filetime
};

// A file made by FileOps::create_new, open for writing; closed when released.
class NewFile {
public:
    virtual ~NewFile() = default;
    // Writes all of `bytes` or fails.
    virtual IoResult<void> write(std::string_view bytes) = 0;
    // Forces what was written to the disk.
    virtual IoResult<void> flush() = 0;
};

class FileOps {
public:
    virtual ~FileOps() = default;

    // The whole content.
    virtual IoResult<std::string> read(const std::filesystem::path& path) = 0;
    // Of the file a link points to.
    virtual IoResult<FileMeta> metadata(const std::filesystem::path& path) = 0;
    // Of the entry itself, a link not followed.
    virtual IoResult<FileMeta> entry_metadata(const std::filesystem::path& path) = 0;
    // The folder and every missing ancestor, each made readable by this user only; an existing folder is
    // fine.
    virtual IoResult<void> create_folders(const std::filesystem::path& folder) = 0;
    // Readable and writable by this user only. Fails with already_exists when an entry of that name exists
    // (a dangling link included).
    virtual IoResult<std::unique_ptr<NewFile>> create_new(const std::filesystem::path& path) = 0;
    // Replaces an existing `to`.
    virtual IoResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Forces the folder's entries (a name just made or replaced by a rename) to the disk.
    virtual IoResult<void> sync_folder(const std::filesystem::path& folder) = 0;
    virtual IoResult<void> remove(const std::filesystem::path& path) = 0;
    // The names of the folder's entries, in no particular order; entries that cannot be read are left out.
    virtual IoResult<std::vector<std::string>> list(const std::filesystem::path& folder) = 0;
};

// The real file system; lives for the whole process.
FileOps& real_file_ops();

// Creates `path` as a new file holding `bytes` (no flush). A file that was made but could not be written
// whole is removed again.
IoResult<void> write_new_file(FileOps& files, const std::filesystem::path& path, std::string_view bytes);

// `name` with the part after its last dot replaced by `extension`; a name without a dot, or whose only dot
// is its first character, gets a dot and `extension` appended.
std::string with_extension(std::string_view name, std::string_view extension);

} // namespace ombrix
