#pragma once

// The commands whose area this build does not have yet. Each still reads its arguments and honours the
// locked refusal like every command, then answers "{name} is not available in this build". An area that
// lands takes its commands off the list in not_built.cpp and gives them their bodies in the table.

#include <span>
#include <string>
#include <string_view>

namespace ombrix::commands {

std::span<const std::string_view> not_built_commands();
bool is_not_built(std::string_view name);
std::string not_available_text(std::string_view name);

} // namespace ombrix::commands
