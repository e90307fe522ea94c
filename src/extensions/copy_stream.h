#pragma once

// Copying one file's bytes into a new file under a running limit: at most one byte beyond the limit is
// ever read, so an archive that expands without end stops there.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace ombrix::extensions {

enum class CopyEnd { done, read_failed, write_failed, over_limit };

// Bytes read into the buffer, 0 at the end, none on an error.
using ReadInto = std::function<std::optional<std::size_t>(std::span<char>)>;

// Copies through an 8,192-byte buffer into `out_fd`, adding to `total`; over_limit as soon as `total`
// passes `limit`. Interrupted writes are retried.
CopyEnd copy_limited(const ReadInto& read, int out_fd, std::uint64_t limit, std::uint64_t& total);

} // namespace ombrix::extensions
