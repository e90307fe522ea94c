#pragma once

#include <string>
#include <string_view>

namespace ombrix::commands {

// The answer of a command this platform cannot carry out: "{name} is not available in this build".
std::string not_available_text(std::string_view name);

} // namespace ombrix::commands
