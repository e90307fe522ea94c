/*
 * Finds a content type by comparing the last extension of the path's file name with a fixed table;
 * the returned view points to a literal, so it does not depend on path's lifetime.
 */
#include "chrome/mime_type.h"

#include <array>
#include <utility>

namespace ombrix::chrome {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> TYPES{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
}};

} // namespace

std::optional<std::string_view> mime_type_for(std::string_view path)
{
    auto slash = path.rfind('/');
    // Cutting to the file name first keeps a folder's dot from counting: "/a.js/readme" has no
    // extension.
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // ".json" alone is a hidden file without an extension, not a JSON document.
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    auto extension = name.substr(dot);
    for (auto [known, type] : TYPES) {
        if (extension == known)
            return type;
    }
    return std::nullopt;
}

} // namespace ombrix::chrome
