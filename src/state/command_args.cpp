/*
 * Each typed function here hands the argument object to read_arg with the reader for its type;
 * read_arg looks the key up, runs the reader and wraps a failure with the two message builders. No
 * state is kept, so the calls need no order.
 */
#include "state/command_args.h"

#include <fmt/format.h>

namespace ombrix {

std::string invalid_args_text(std::string_view arg, std::string_view command, std::string_view reason)
{
    return fmt::format("invalid args `{}` for command `{}`: {}", arg, command, reason);
}

// Takes the command before the argument, the reverse of invalid_args_text; all are string views,
// so swapped arguments would compile and only spoil the message.
std::string missing_key_reason(std::string_view command, std::string_view arg)
{
    return fmt::format("command {} missing required key {}", command, arg);
}

std::expected<bool, std::string> bool_arg(const json::Value& args, std::string_view arg, std::string_view command)
{
    return read_arg(args, arg, command, read_bool);
}

std::expected<std::string, std::string> string_arg(const json::Value& args, std::string_view arg,
                                                   std::string_view command)
{
    return read_arg(args, arg, command, read_string);
}

std::expected<Settings, std::string> settings_arg(const json::Value& args, std::string_view command)
{
    return read_arg(args, "settings", command, settings_from_value);
}

std::expected<Workspace, std::string> workspace_arg(const json::Value& args, std::string_view command)
{
    return read_arg(args, "workspace", command, read_workspace_map);
}

std::expected<Service, std::string> service_arg(const json::Value& args, std::string_view command)
{
    return read_arg(args, "service", command, service_from_value);
}

} // namespace ombrix
