#pragma once

#include <string>

namespace ombrix {

// A random version-4 UUID: 36 characters of lower-case hexadecimal digits and hyphens (8-4-4-4-12),
// from the kernel's random source. Aborts when the system can give no random bytes at all.
std::string new_uuid();

} // namespace ombrix
