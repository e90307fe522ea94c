#pragma once

// Which downloaded files the list may open directly and which are programs.

#include <filesystem>
#include <optional>
#include <string>

namespace ombrix {

// The lower-cased text after the last dot of the file name, trailing dots and spaces ignored; a name that
// is only an extension (".exe") still has it. None without a dot.
std::optional<std::string> download_extension(const std::filesystem::path& path);

// Programs, scripts, installers, shortcuts, macro documents, disk images, certificates and active web
// documents.
bool is_executable_type(const std::filesystem::path& path);

// A document, picture, sound, video or archive that its default program may open on a click.
bool opens_safely(const std::filesystem::path& path);

} // namespace ombrix
