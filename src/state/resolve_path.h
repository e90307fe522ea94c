#pragma once

#include <filesystem>

namespace ombrix {

// The path a file write should go to: the canonical path when the file exists (links followed); else, for a
// link whose target does not exist yet, that target (a relative one taken from the link's folder); else the
// path as given. So a state.json that is a link stays a link and its target gets the new text. Never fails.
std::filesystem::path resolve_path(const std::filesystem::path& path);

} // namespace ombrix
