/*
 * Writes texts as JSON strings through json::write_string; an absent optional text becomes null,
 * not an empty string.
 */
#include "commands/answers.h"

#include "base/json.h"

namespace ombrix::commands {

Answer answer_text(std::string_view text)
{
    std::string out;
    json::write_string(out, text);
    return out;
}

Answer answer_opt_text(const std::optional<std::string>& text)
{
    return text ? answer_text(std::string_view(*text)) : answer_null();
}

} // namespace ombrix::commands
