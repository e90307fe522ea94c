#pragma once

// The popup page an extension's manifest names for its toolbar button, checked to be a file inside the
// extension's own folder.

#include "base/json.h"

#include <filesystem>
#include <optional>
#include <string>

namespace ombrix::extensions {

inline constexpr std::size_t MAX_POPUP_PAGE_CHARS = 256;

// The `default_popup` of the first of `action`, `browser_action` and `page_action` that has a non-empty one,
// as written (its query and fragment kept), when it names a regular file inside `folder` once links are
// resolved: no ':' or NUL, no leading '/' or '\', no ".." piece, at most 256 characters. None otherwise.
std::optional<std::string> manifest_popup(const json::Value& manifest, const std::filesystem::path& folder);

} // namespace ombrix::extensions
