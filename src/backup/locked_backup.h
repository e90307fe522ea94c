#pragma once

// Files that no import may open: larger than a backup can be, or locked by an older version.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace ombrix {

// The most bytes a backup text may have, written or read.
inline constexpr std::size_t MAX_BACKUP_BYTES = 8'388'608;

// Refused with "This backup was locked by an older Ombrix; it can’t be opened" when the text is an object
// holding the old lock marker.
std::expected<void, std::string> reject_locked_backup(std::string_view text);

} // namespace ombrix
