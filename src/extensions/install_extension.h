#pragma once

// Turning a picked package or unpacked folder into a checked extension folder: everything is copied or
// unpacked into a staging folder beside the target, checked there, and renamed to the target only when
// every check passed. Blocking; touches only the job's own paths.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace ombrix::extensions {

struct InstallJob {
    std::filesystem::path staging; // the target's name followed by ".part"; made by the job
    std::filesystem::path source;  // the package file or the folder the user picked
    std::filesystem::path target;  // does not exist beforehand
    bool is_package = false;
};

struct InstalledPackage {
    std::string name;
    std::string version;
    // The identity a later install of the same extension is recognised by.
    std::optional<std::string> key;
    // The identity is the package's own, proven by its signatures; a folder's is only what its manifest claims.
    bool verified = false;
};

// The finished folder at `target`, or one sentence and nothing left of the staging folder.
std::expected<InstalledPackage, std::string> install_extension(const InstallJob& job);

// The two halves, for the tests: each fills `staging`, which the caller removes on failure. The package
// answers its verified id.
std::expected<std::string, std::string> unpack_package(const std::filesystem::path& source,
                                                       const std::filesystem::path& staging);
std::expected<void, std::string> copy_folder(const std::filesystem::path& source,
                                             const std::filesystem::path& staging);

} // namespace ombrix::extensions
