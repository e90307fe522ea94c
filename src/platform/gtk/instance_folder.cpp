/*
 * Picks a folder for the single-instance socket that is closed to group and others. The session's
 * runtime folder is tried first, then one under the temporary folder, and either must pass
 * folder_is_private before its path is returned.
 */
#include "platform/gtk/instance_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ombrix::platform::gtk {

bool folder_is_private(const std::filesystem::path& folder, uid_t uid, bool follow_links)
{
    struct stat st {};
    int rc = follow_links ? ::stat(folder.c_str(), &st) : ::lstat(folder.c_str(), &st);
    if (rc != 0)
        return false;
    // The mask 077 covers the group and other bits: 0700 leaves 0 and passes, 0755 leaves 055 and
    // fails.
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

std::expected<std::filesystem::path, std::string> instance_socket_folder(const posix::Env& env, uid_t uid)
{
    if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        std::filesystem::path folder(*runtime);
        // The base-directory rules let a session point it through a link; the folder itself must be ours.
        if (folder.is_absolute() && folder_is_private(folder, uid, true))
            return folder;
    }

    std::filesystem::path base("/tmp");
    if (auto tmp = env("TMPDIR"); tmp && !tmp->empty() && std::filesystem::path(*tmp).is_absolute())
        base = *tmp;
    auto folder = base / ("ombrix-" + std::to_string(uid));
    // An existing folder is normal after an earlier run, so EEXIST goes on to the check below,
    // which decides whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("Ombrix cannot create its private folder " + folder.string() + ": " +
                               std::strerror(errno) + ".");
    if (!folder_is_private(folder, uid, false))
        return std::unexpected("Ombrix does not use " + folder.string() +
                               ": it is not a folder that only you can open.");
    return folder;
}

} // namespace ombrix::platform::gtk
