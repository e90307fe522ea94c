/*
 * Builds and takes apart the labels of extension popups. Parsing works from the end, where the
 * UUID has a fixed length, so a service id may itself contain hyphens.
 */
#include "extensions/popup_label.h"

#include <fmt/format.h>

namespace ombrix::extensions {

namespace {

constexpr std::size_t UUID_CHARS = 36;

bool uuid_text(std::string_view text)
{
    if (text.size() != UUID_CHARS)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // A hyphen is required at its four places and refused elsewhere; hex digits may be in
        // either case.
        if (hyphen_place ? c != '-' : !hex)
            return false;
    }
    return true;
}

} // namespace

std::string extension_popup_label(std::string_view service_id, std::string_view extension_id)
{
    return fmt::format("extpop-{}-{}", service_id, extension_id);
}

std::optional<PopupLabelParts> parse_extension_popup_label(std::string_view label)
{
    if (!label.starts_with(EXTENSION_POPUP_PREFIX))
        return std::nullopt;
    label.remove_prefix(EXTENSION_POPUP_PREFIX.size());
    // What remains needs at least 37 characters, a hyphen and the UUID; at exactly 37 the service
    // id is empty.
    if (label.size() < UUID_CHARS + 1)
        return std::nullopt;
    auto extension = label.substr(label.size() - UUID_CHARS);
    if (!uuid_text(extension) || label[label.size() - UUID_CHARS - 1] != '-')
        return std::nullopt;
    // Both parts are views into the caller's text, which must outlive them.
    return PopupLabelParts{label.substr(0, label.size() - UUID_CHARS - 1), extension};
}

bool is_extension_popup_label(std::string_view label)
{
    return parse_extension_popup_label(label).has_value();
}

} // namespace ombrix::extensions
