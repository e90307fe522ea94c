#pragma once

// "last_version" in the local-data folder: the version text of the last start, without a line end.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

inline constexpr std::string_view LAST_VERSION_FILE_NAME = "last_version";

// The file's text with white space trimmed at both ends, or none when it cannot be read.
std::optional<std::string> read_last_version(const std::filesystem::path& local_data);

// The last-write time of the file when it holds exactly `running`, else none. The saver uses it to tell
// whether this version has saved before.
std::optional<std::filesystem::file_time_type> version_start_time(const std::filesystem::path& local_data,
                                                                  std::string_view running);

// Rewrites the file unless it holds `running` already (a failed write is ignored). Answers true when this
// start is the first one after an upgrade: the old text read as a version older than `running`.
bool record_running_version(const std::filesystem::path& local_data, std::string_view running);

} // namespace ombrix
