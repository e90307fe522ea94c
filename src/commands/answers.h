#pragma once

// The JSON texts of the simple answers.

#include "commands/command_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::commands {

inline Answer answer_null()
{
    return std::string("null");
}

inline Answer answer_flag(bool b)
{
    return std::string(b ? "true" : "false");
}

Answer answer_text(std::string_view text);
// null when none.
Answer answer_opt_text(const std::optional<std::string>& text);

inline Answer refuse(std::string_view text)
{
    return std::unexpected(std::string(text));
}

} // namespace ombrix::commands
