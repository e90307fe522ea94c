#pragma once

// The freedesktop way of saying where a downloaded file came from: the extended attributes
// user.xdg.origin.url and user.xdg.referrer.url, which file managers and browsers read.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrix::platform::posix {

// Sets the origin (and the referrer, when given) on the file. A file that already names an origin keeps
// it and answers false; true when marked now; the error's description in lower case when an attribute
// cannot be set (a file system without user attributes, for one). Writes nothing beside the file.
std::expected<bool, std::string> mark_file_origin(const std::filesystem::path& file,
                                                  const std::optional<std::string>& origin_url,
                                                  const std::optional<std::string>& referrer_url);

} // namespace ombrix::platform::posix
