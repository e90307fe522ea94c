#pragma once

// Reading icons.json at start-up into the services' live favicons.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace ombrix {

class Shared;

inline constexpr std::size_t ICONS_FILE_LIMIT_BYTES = 4'194'304;
inline constexpr std::size_t FAVICON_LIMIT_BYTES = 16'384;
inline constexpr std::string_view PNG_DATA_PREFIX = "data:image/png;base64,";

// At most 16,384 bytes: the prefix and at least one Base64 character, nothing else.
bool is_png_data_address(std::string_view text);

// A file above 4 MiB, unreadable, or not one object from service id to text is ignored as a whole; entries
// of unknown or private services and texts that are no PNG data address are ignored one by one. Answers
// how many favicons were taken. Takes the state lock only to store them.
std::size_t load_icon_cache(Shared& shared, const std::filesystem::path& icons_path);

} // namespace ombrix
