#pragma once

// The label of an extension popup's window and view: "extpop-<service id>-<extension id>", the extension id
// a 36-character UUID, so that a service and an extension have at most one popup between them.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::extensions {

inline constexpr std::string_view EXTENSION_POPUP_PREFIX = "extpop-";

std::string extension_popup_label(std::string_view service_id, std::string_view extension_id);

struct PopupLabelParts {
    std::string_view service_id;
    std::string_view extension_id;
};

// The service and extension of an extension popup's label: it begins with "extpop-" and ends with '-' and a
// UUID. None for any other label.
std::optional<PopupLabelParts> parse_extension_popup_label(std::string_view label);

bool is_extension_popup_label(std::string_view label);

} // namespace ombrix::extensions
