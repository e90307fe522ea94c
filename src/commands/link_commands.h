#pragma once

// The chrome's own outside links: the product's home page, its changelog and the maker's mail address,
// opened with the system's default program; nothing else.

#include "commands/command_table.h"

#include <array>
#include <string_view>

namespace ombrix::commands {

inline constexpr std::string_view OPEN_LINK_REFUSED = "That address can\u2019t be opened from here.";
inline constexpr std::array<std::string_view, 3> OUTSIDE_LINKS{
    "https://ombrix.app",
    "https://ombrix.app/changelog",
    "mailto:hello@ombrix.app",
};

Answer open_link(CommandContext& ctx);

} // namespace ombrix::commands
