#pragma once

// The names an archive may give its entries: names that stay inside the folder they are unpacked into,
// on Windows as on Linux.

#include <string>
#include <string_view>

namespace ombrix::extensions {

// The name as text: itself when it is valid UTF-8, else read as code page 437.
std::string entry_name_text(std::string_view raw);

// False for a name that could land outside its folder or on a device: a leading separator, a ':' or NUL,
// a ".." part, a Windows device name as a part, a part ending in '.' or a space.
bool entry_name_is_safe(std::string_view name);

} // namespace ombrix::extensions
