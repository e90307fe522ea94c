#pragma once

// Semantic versions (semver.org 2.0.0), ordered as their precedence rules say, with build metadata as the
// last tie-breaker: no metadata sorts first, then identifiers compare as pre-release ones do.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;
    std::vector<std::string> build;
};

// None for anything that is not exactly one version (no white space, no leading "v", no leading zeros in
// numbers).
std::optional<SemVer> parse_semver(std::string_view text);

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

} // namespace ombrix
