#include "commands/not_built.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace ombrix::commands {

namespace {

// Empty now that every command is built; std::to_array cannot deduce an empty list, so the size is given.
constexpr std::array<std::string_view, 0> NOT_BUILT{};

} // namespace

std::span<const std::string_view> not_built_commands()
{
    return NOT_BUILT;
}

bool is_not_built(std::string_view name)
{
    return std::ranges::find(NOT_BUILT, name) != NOT_BUILT.end();
}

std::string not_available_text(std::string_view name)
{
    return fmt::format("{} is not available in this build", name);
}

} // namespace ombrix::commands
