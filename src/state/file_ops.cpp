/*
 * Implements the file interface on POSIX calls and turns a failing call's errno into an IoError.
 * Reads, folder syncs and listings open and close their descriptor within one call, while
 * create_new hands its descriptor to a PosixNewFile, which closes it on destruction. errno must be
 * read before any clean-up call, since close may change it. write_new_file works through whichever
 * FileOps it is given, so an injected failure takes the same path as a real one.
 */
#include "state/file_ops.h"

#include "base/private_files.h"
#include "platform/posix/real_clock.h"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {

namespace fs = std::filesystem;

namespace {

IoError last_error()
{
    return io_error_from_errno(errno);
}

FileMeta meta_from_stat(const struct stat& st)
{
    FileMeta meta;
    meta.size = static_cast<std::uint64_t>(st.st_size);
    meta.is_directory = S_ISDIR(st.st_mode);
    meta.is_symlink = S_ISLNK(st.st_mode);
    meta.last_write = platform::posix::filetime_from_timespec(static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                                              static_cast<std::int64_t>(st.st_mtim.tv_nsec));
    return meta;
}

// Owns one descriptor. Copying is deleted because two owners would close the same number twice,
// the second time perhaps hitting a descriptor opened in between.
class PosixNewFile final : public NewFile {
public:
    explicit PosixNewFile(int fd) : m_fd(fd) {}
    ~PosixNewFile() override { ::close(m_fd); }
    PosixNewFile(const PosixNewFile&) = delete;
    PosixNewFile& operator=(const PosixNewFile&) = delete;

    IoResult<void> write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            // The system may take fewer bytes than offered, so the loop drops the part taken and
            // goes on: of 10 bytes with 4 taken, the next call offers the last 6. A failure midway
            // leaves the earlier part in the file.
            ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
            if (n < 0) {
                // A signal interrupted the call before it wrote anything, so the same bytes are
                // offered again.
                if (errno == EINTR)
                    continue;
                return std::unexpected(last_error());
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    IoResult<void> flush() override
    {
        if (::fsync(m_fd) != 0)
            return std::unexpected(last_error());
        return {};
    }

private:
    int m_fd;
};

class PosixFileOps final : public FileOps {
public:
    IoResult<std::string> read(const fs::path& path) override
    {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(last_error());
        std::string out;
        struct stat st{};
        // The size is just a hint that saves reallocations. The loop below reads until end of
        // file, so a file that grows, or one that reports size 0, is still read to its end.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            out.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        while (true) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                IoError error = last_error();
                ::close(fd);
                return std::unexpected(std::move(error));
            }
            if (n == 0)
                break;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return out;
    }

    IoResult<FileMeta> metadata(const fs::path& path) override
    {
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0)
            return std::unexpected(last_error());
        return meta_from_stat(st);
    }

    IoResult<FileMeta> entry_metadata(const fs::path& path) override
    {
        struct stat st{};
        // Describes a link itself, so is_symlink can be true here. The stat call in metadata
        // follows links, and a dangling one fails there with not_found.
        if (::lstat(path.c_str(), &st) != 0)
            return std::unexpected(last_error());
        return meta_from_stat(st);
    }

    IoResult<void> create_folders(const fs::path& folder) override
    {
        if (auto ec = create_private_folders(folder))
            return std::unexpected(io_error_from_errno(ec.value()));
        return {};
    }

    IoResult<std::unique_ptr<NewFile>> create_new(const fs::path& path) override
    {
        // O_EXCL makes the existence check and the creation one step, so of two callers racing for
        // the same name just one succeeds.
        int fd = open_private_file(path, O_WRONLY | O_CREAT | O_EXCL);
        if (fd < 0)
            return std::unexpected(last_error());
        return std::make_unique<PosixNewFile>(fd);
    }

    IoResult<void> rename(const fs::path& from, const fs::path& to) override
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            return std::unexpected(last_error());
        return {};
    }

    IoResult<void> sync_folder(const fs::path& folder) override
    {
        // An empty path, such as the parent of a bare file name, stands for the current directory;
        // open would refuse an empty string.
        int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(last_error());
        int result = ::fsync(fd);
        IoError error = result != 0 ? last_error() : IoError{};
        ::close(fd);
        // Some file systems cannot sync a folder at all; that is no failure of the write.
        if (result != 0 && error.code != EINVAL && error.code != ENOTSUP)
            return std::unexpected(std::move(error));
        return {};
    }

    IoResult<void> remove(const fs::path& path) override
    {
        if (::unlink(path.c_str()) != 0)
            return std::unexpected(last_error());
        return {};
    }

    IoResult<std::vector<std::string>> list(const fs::path& folder) override
    {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return std::unexpected(last_error());
        std::vector<std::string> names;
        while (true) {
            errno = 0;
            dirent* entry = ::readdir(dir);
            if (entry == nullptr)
                break;
            std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
        return names;
    }
};

} // namespace

std::string IoError::display() const
{
    return fmt::format("{} (os error {})", message, code);
}

IoError io_error_from_errno(int error_number)
{
    IoError error;
    error.code = error_number;
    // The generic category is the one whose codes are errno values, so the message belongs to the
    // same number that is kept in code.
    error.message = std::generic_category().message(error_number);
    switch (error_number) {
    case ENOENT:
    // A path that runs through a plain file cannot lead to an entry, so callers see the same kind
    // as for a missing one.
    case ENOTDIR:
        error.kind = IoErrorKind::not_found;
        break;
    case EACCES:
    case EPERM:
        error.kind = IoErrorKind::permission_denied;
        break;
    case EBUSY:
    case ETXTBSY:
        error.kind = IoErrorKind::busy;
        break;
    case EEXIST:
        error.kind = IoErrorKind::already_exists;
        break;
    default:
        error.kind = IoErrorKind::other;
        break;
    }
    return error;
}

std::string_view io_error_kind_name(const IoError& error)
{
    switch (error.kind) {
    case IoErrorKind::not_found:
        return "NotFound";
    case IoErrorKind::permission_denied:
        return "PermissionDenied";
    // The three ways a file can be held by another program share one name in the logs, though
    // callers can still tell them apart by kind.
    case IoErrorKind::busy:
    case IoErrorKind::sharing_violation:
    case IoErrorKind::lock_violation:
        return "ResourceBusy";
    case IoErrorKind::already_exists:
        return "AlreadyExists";
    case IoErrorKind::other:
        break;
    }
    return "Other";
}

FileOps& real_file_ops()
{
    // Never destroyed: threads still running at exit may write through it.
    static PosixFileOps* const ops = new PosixFileOps;
    return *ops;
}

IoResult<void> write_new_file(FileOps& files, const fs::path& path, std::string_view bytes)
{
    auto file = files.create_new(path);
    // Nothing is removed on this path: with already_exists, the entry at that path was there
    // before and is not ours to delete.
    if (!file)
        return std::unexpected(std::move(file.error()));
    auto written = (*file)->write(bytes);
    // Releases the file, and so closes it, before the clean-up below. The outcome is already held
    // in `written`, and the result of the remove is dropped so that the caller gets the write's
    // own error.
    file->reset();
    if (!written) {
        (void)files.remove(path);
        return std::unexpected(std::move(written.error()));
    }
    return {};
}

std::string with_extension(std::string_view name, std::string_view extension)
{
    std::size_t dot = name.rfind('.');
    std::string out;
    // The extension is given without a dot. With "bak", "a.tar.gz" becomes "a.tar.bak", ".env"
    // becomes ".env.bak", "name" becomes "name.bak", and "name." keeps its one dot and also
    // becomes "name.bak".
    if (dot == std::string_view::npos || dot == 0) {
        out.assign(name);
        out += '.';
    } else {
        out.assign(name.substr(0, dot + 1));
    }
    out += extension;
    return out;
}

} // namespace ombrix
