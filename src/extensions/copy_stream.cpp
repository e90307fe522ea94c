/*
 * Moves bytes from a reader to a file descriptor in chunks, counting each chunk before writing it,
 * so a chunk that passes the limit is not written at all.
 */
#include "extensions/copy_stream.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace ombrix::extensions {

namespace {

constexpr std::size_t BUFFER_BYTES = 8192;

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a failure, as retrying it could loop forever.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

CopyEnd copy_limited(const ReadInto& read, int out_fd, std::uint64_t limit, std::uint64_t& total)
{
    std::array<char, BUFFER_BYTES> buffer{};
    for (;;) {
        // The extra byte tells a full file from an oversized one: with limit 10 and total 10, one
        // byte is asked for, and getting 0 means done while getting 1 means over_limit.
        std::uint64_t allowed = total > limit ? 0 : limit - total + 1;
        auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(allowed, buffer.size()));
        if (ask == 0)
            return CopyEnd::over_limit;
        auto got = read(std::span<char>(buffer.data(), ask));
        if (!got)
            return CopyEnd::read_failed;
        if (*got == 0)
            return CopyEnd::done;
        total += *got;
        if (total > limit)
            return CopyEnd::over_limit;
        if (!write_all(out_fd, buffer.data(), *got))
            return CopyEnd::write_failed;
    }
}

} // namespace ombrix::extensions
