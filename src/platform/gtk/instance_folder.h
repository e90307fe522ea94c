#pragma once

#include "platform/posix/xdg_folders.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ombrix::platform::gtk {

// A folder that only `uid` can enter and list: a directory owned by it, with no access for group or others.
// Symbolic links are followed only when `follow_links` is set.
bool folder_is_private(const std::filesystem::path& folder, uid_t uid, bool follow_links);

// The folder of the single-instance socket: $XDG_RUNTIME_DIR when it is set, absolute and private to the
// user; otherwise "ombrix-<uid>" in $TMPDIR (or /tmp), created with mode 0700 when missing and refused when it
// exists but is not private (someone else made it, or it is a link).
std::expected<std::filesystem::path, std::string> instance_socket_folder(const posix::Env& env, uid_t uid);

} // namespace ombrix::platform::gtk
