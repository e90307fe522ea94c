#pragma once

// The extensions folder: one folder per installed extension, named by its record's `folder`, and the
// sweep that deletes what no installed extension uses any more (leftover staging folders, folders of
// replaced or removed extensions) once it has been left alone for ten minutes.

#include "state/settings_records.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {
class App;
}

namespace ombrix::extensions {

// An install's folder name while the install runs: the sweep leaves it and its staging folder alone. The
// mark lasts as long as the object.
class RunningInstall {
public:
    explicit RunningInstall(std::string folder_name);
    RunningInstall(const RunningInstall&) = delete;
    RunningInstall& operator=(const RunningInstall&) = delete;
    ~RunningInstall();

private:
    std::string m_name;
};

bool install_running(std::string_view folder_name);

// Deletes, with all their contents, the entries of `folder` whose name (less a final ".part") is 1 to 64
// of A-Z a-z 0-9 '-', whose last change is at least 600 s before `now` (units of Clock::wall_filetime),
// that no installed record names, and that belong to no running install. Errors are ignored.
void sweep_extensions_dir(const std::filesystem::path& folder, const std::vector<Extension>& installed,
                          std::uint64_t now);

// Deletes the folder `name` inside `folder` with its contents, when the name is one an extension folder
// can have; errors are ignored.
void delete_extension_folder(const std::filesystem::path& folder, std::string_view name);

// The sweep against the installed list as it is now, on the calling thread.
void sweep_now(App& app);

} // namespace ombrix::extensions

namespace ombrix {

std::filesystem::path extensions_dir(App& app);
// Only the first call of a run sweeps.
void start_extensions_sweep(App& app);

} // namespace ombrix
