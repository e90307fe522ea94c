/*
 * Turns a found lock marker into an error message; any other text passes, even one that is no
 * backup.
 */
#include "backup/locked_backup.h"

#include "state/backup_folder.h"

namespace ombrix {

std::expected<void, std::string> reject_locked_backup(std::string_view text)
{
    if (has_locked_backup_marker(text))
        return std::unexpected(std::string("This backup was locked by an older Ombrix; it can\u2019t be opened"));
    return {};
}

} // namespace ombrix
