#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ombrix::platform {

// The per-user start of the program when the user signs in. `name` names the entry, `command` is the full
// path of the program between double quotes, with no arguments. Each answers the reason it failed, one
// sentence. Any thread; neither touches a window.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual std::expected<void, std::string> enable(std::string_view name, std::string_view command) = 0;
    // An entry that does not exist is no failure.
    virtual std::expected<void, std::string> disable(std::string_view name) = 0;
};

// The refusal of a command whose path is empty or holds a double quote or a NUL character.
inline constexpr std::string_view BAD_PROGRAM_PATH =
    "app_path must be nonempty and contain no embedded quotes or NUL characters";

// The path inside `command`'s surrounding double quotes, or the refusal above when there is none to use.
inline std::expected<std::string, std::string> program_path_of(std::string_view command)
{
    if (command.size() >= 2 && command.front() == '"' && command.back() == '"')
        command = command.substr(1, command.size() - 2);
    if (command.empty() || command.find('"') != std::string_view::npos ||
        command.find('\0') != std::string_view::npos)
        return std::unexpected(std::string(BAD_PROGRAM_PATH));
    return std::string(command);
}

} // namespace ombrix::platform
