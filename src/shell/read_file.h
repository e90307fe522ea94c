#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace ombrix {

// The whole file, or the system's error (a folder in the file's place included).
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

} // namespace ombrix
