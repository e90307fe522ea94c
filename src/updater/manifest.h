#pragma once

// The release manifest the feed serves: the version on offer and, for this system, where its package is
// and its signature.

#include <expected>
#include <string>
#include <string_view>

namespace ombrix::updater {

inline constexpr std::size_t MAX_MANIFEST_BYTES = 1024 * 1024;

struct Release {
    std::string version;
    std::string url;
    std::string signature;
};

enum class ManifestProblem {
    // Not JSON, not an object, or a field of the wrong kind.
    unreadable,
    // Readable, but nothing for `target`: the same as no update.
    no_entry,
};

// Reads the entry `target` ("windows-x86_64") of `platforms`, else a `url` and `signature` at the top level.
std::expected<Release, ManifestProblem> read_manifest(std::string_view body, std::string_view target);

} // namespace ombrix::updater
