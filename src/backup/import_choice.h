#pragma once

// What the user answered to an import's preview: look only, take the services without their extras, or
// take everything. Shared by every import source.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

enum class ImportChoice {
    preview,    // work out the summary; change nothing
    without,    // services and workspaces without their extras; the settings stay
    everything, // services, workspaces, extras and the file's settings
};

// The texts of the `choice` argument, in the order the command layer names them when refusing another.
inline constexpr std::array<std::string_view, 3> IMPORT_CHOICE_TEXTS = {"preview", "without", "everything"};

// The `choice` argument as the command layer read it: absent or null is "without"; none for any text but
// the three (which the layer has refused before a body runs).
std::optional<ImportChoice> read_import_choice(const std::optional<std::string>& text);

} // namespace ombrix
