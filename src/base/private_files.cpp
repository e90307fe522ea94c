/*
 * Creates and opens entries with owner-only modes and narrows existing ones. Modes given to mkdir
 * and open are reduced by the umask, so a chmod on the new folder or an fchmod on the open file
 * sets the exact bits afterwards. Failures to narrow are ignored while creating or opening, but
 * make_folder_private reports them.
 */
#include "base/private_files.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrix {

namespace fs = std::filesystem;

std::error_code create_private_folders(const fs::path& folder)
{
    std::vector<fs::path> missing;
    // Climbs until something exists, collecting the missing folders from the innermost outwards. A
    // relative path ends at an empty parent, while the root is its own parent and needs the check
    // at the end of the loop.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        struct stat st{};
        if (::stat(at.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode) && missing.empty())
                return std::make_error_code(std::errc::not_a_directory);
            break;
        }
        if (errno != ENOENT)
            return std::error_code(errno, std::generic_category());
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    // Outermost first, since mkdir does not create parents.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), PRIVATE_FOLDER_MODE) != 0) {
            if (errno == EEXIST)
                continue; // made meanwhile by another thread or process
            return std::error_code(errno, std::generic_category());
        }
        // mkdir applies the umask; an unusual umask must not leave the owner without access, nor a new
        // folder wider than this.
        (void)::chmod(it->c_str(), PRIVATE_FOLDER_MODE);
    }
    return {};
}

int open_private_file(const fs::path& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, PRIVATE_FILE_MODE);
    if (fd < 0)
        return -1;
    // O_RDONLY is not a bit that can be tested, so the access mode is masked out and compared.
    if ((flags & O_ACCMODE) != O_RDONLY) {
        struct stat st{};
        // Works on the descriptor, so the file checked and changed is the one opened, even if the
        // path is replaced meanwhile. Devices and pipes keep their modes.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 07777) != PRIVATE_FILE_MODE)
            (void)::fchmod(fd, PRIVATE_FILE_MODE);
    }
    return fd;
}

bool make_folder_private(const fs::path& folder)
{
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0)
        return true;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return true;
    // The mask includes the setuid, setgid and sticky bits, so a folder carrying one of them is
    // reset too.
    if ((st.st_mode & 07777) == PRIVATE_FOLDER_MODE)
        return true;
    return ::chmod(folder.c_str(), PRIVATE_FOLDER_MODE) == 0;
}

} // namespace ombrix
