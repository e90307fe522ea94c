/*
 * Records a file's source in extended attributes. A probe for the origin comes first and decides
 * whether anything is written; then the origin goes on before the referrer, and the first failing
 * call ends the work with the text `lower_error` makes of errno.
 */
#include "platform/posix/file_origin.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ombrix::platform::posix {

namespace {

constexpr const char* ORIGIN = "user.xdg.origin.url";
constexpr const char* REFERRER = "user.xdg.referrer.url";

std::string lower_error(int error)
{
    std::string text = std::error_code(error, std::generic_category()).message();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

} // namespace

std::expected<bool, std::string> mark_file_origin(const std::filesystem::path& file,
                                                  const std::optional<std::string>& origin_url,
                                                  const std::optional<std::string>& referrer_url)
{
    // Size 0 asks only for the length, so an empty attribute (length 0) counts as present too. The
    // l-calls act on a link itself, not on its target.
    if (::lgetxattr(file.c_str(), ORIGIN, nullptr, 0) >= 0)
        return false;
    if (errno != ENODATA)
        return std::unexpected(lower_error(errno));
    // XATTR_CREATE fails with EEXIST if an origin appeared since the probe, so it is not
    // overwritten.
    if (origin_url && ::lsetxattr(file.c_str(), ORIGIN, origin_url->data(), origin_url->size(), XATTR_CREATE) != 0)
        return std::unexpected(lower_error(errno));
    if (referrer_url &&
        ::lsetxattr(file.c_str(), REFERRER, referrer_url->data(), referrer_url->size(), 0) != 0)
        return std::unexpected(lower_error(errno));
    return true;
}

} // namespace ombrix::platform::posix
