#pragma once

// The installed extensions as the settings list them: recording a finished install (a new record, or
// the new files of one already installed) and taking a record out everywhere.

#include "extensions/install_extension.h"
#include "state/app_state.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::extensions {

inline constexpr std::size_t MAX_EXTENSIONS = 20;

// Kept on a record whose identity a signed package proved.
inline constexpr std::string_view VERIFIED_MARK = "verified";
inline constexpr std::string_view SIGNED_ONLY =
    "That extension was installed from a signed package: choose its new .crx file to update it";

struct RecordedInstall {
    std::string id;
    std::string name;
    // Set for an install that replaced the files of an installed extension: the folder it used before.
    std::optional<std::string> replaced_folder;
};

// The installed record the package is a new version of: equal identities, or, between two installs
// without one, equal names.
Extension* matching_record(std::vector<Extension>& installed, const InstalledPackage& package);

// Under the caller's hold of the state lock: updates the matching record (new folder, name, version and
// install time, the browser's id cleared, every service that has it on marked for re-installation) or
// appends a new one with an id from `new_id`. Refuses a new one beyond MAX_EXTENSIONS, and a folder whose
// manifest claims the identity of a record a signed package proved (SIGNED_ONLY).
std::expected<RecordedInstall, std::string> record_install(AppState& state, const InstalledPackage& package,
                                                           std::string folder, std::uint64_t now_ms,
                                                           const std::function<std::string()>& new_id);

struct RemovedExtension {
    Extension record;
    // The services that had it on, in the order of the services.
    std::vector<std::string> services;
};

// Under the caller's hold of the state lock: the record taken out of the list and its id out of every
// service; none when no record has that id.
std::optional<RemovedExtension> take_extension(AppState& state, std::string_view id);

} // namespace ombrix::extensions
