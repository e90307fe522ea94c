#pragma once

// Paths as the download list shows and compares them.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

// The bytes as UTF-8 text, each malformed byte replaced by U+FFFD.
std::string lossy_text(std::string_view bytes);

// The last component of the path as text (lossy); none when the path has none ("/", "", "a/..").
std::optional<std::string> last_component_text(const std::filesystem::path& path);

// Component-wise equality: "/" and "\" separate alike, "." components and repeated separators are
// ignored, letter case counts.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The text with every character in Unicode lower case.
std::string lower_case_text(std::string_view text);

// Equal as text after Unicode lower-casing (the rule for names that would collide on a case-blind disk).
bool same_text_ignoring_case(std::string_view a, std::string_view b);

} // namespace ombrix
