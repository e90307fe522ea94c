/*
 * Tries std::filesystem::canonical, then reads a single link with read_symlink; the error_code
 * overloads turn a failure into the next fallback instead of an exception.
 */
#include "state/resolve_path.h"

#include <system_error>

namespace ombrix {

std::filesystem::path resolve_path(const std::filesystem::path& path)
{
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (!ec) {
        return canonical;
    }
    auto target = std::filesystem::read_symlink(path, ec);
    if (ec) {
        return path;
    }
    if (target.is_relative() && path.has_parent_path()) {
        return path.parent_path() / target;
    }
    return target;
}

} // namespace ombrix
