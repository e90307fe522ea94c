/*
 * Reads a file whole into a string, block by block, and returns the system's error when opening or
 * reading fails.
 */
#include "shell/read_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace ombrix {

std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Taken before close, which may change errno.
            std::error_code ec(errno, std::generic_category());
            ::close(fd);
            return std::unexpected(ec);
        }
        // Zero marks the end; a read shorter than the buffer does not.
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

} // namespace ombrix
