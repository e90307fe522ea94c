/*
 * Puts the given name, unchanged, in front of one fixed sentence.
 */
#include "commands/not_available.h"

#include <fmt/format.h>

namespace ombrix::commands {

std::string not_available_text(std::string_view name)
{
    return fmt::format("{} is not available in this build", name);
}

} // namespace ombrix::commands
