#pragma once

// Where a download goes: the downloads folder and a safe, free file name in it.

#include "state/live_download.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

class App;

// The folder of the `downloadDir` setting when it names an existing folder by an absolute path, else the
// system's Downloads folder, else ~/Downloads, created with its parents; none when there is no such folder
// and it cannot be made. Takes the state lock briefly; call it without holding it.
std::optional<std::filesystem::path> downloads_dir(App& app);

// Nothing is at the candidate (not even a dangling link), nor at it with an engine's partial suffix, and
// no taken path equals it ignoring case.
bool path_is_free(std::span<const std::filesystem::path> taken, const std::filesystem::path& candidate);

// The file name a download may have on any disk: the last part of `wanted`, without invisible and
// reserved characters, never a device name, short enough for the folder. Exposed for the tests.
std::string safe_download_name(const std::filesystem::path& folder, std::string_view wanted);

// A free path for `wanted` in `folder`: the safe name, else the name numbered " (2)" … " (9999)" before
// its extension; none when all are taken. Looks at the disk: the caller holds the state lock so that two
// downloads cannot take the same name.
std::optional<std::filesystem::path> unique_download_path(const std::filesystem::path& folder,
                                                          std::string_view wanted,
                                                          std::span<const std::filesystem::path> taken);

// Under the state lock: the paths being written, then the places chosen or proposed for finished files.
std::vector<std::filesystem::path> taken_download_paths(std::span<const LiveDownload> list);

// Under the state lock: a running download has exactly this name.
bool active_download_named(std::span<const LiveDownload> list, std::string_view name);

} // namespace ombrix
