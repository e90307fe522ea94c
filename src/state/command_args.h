#pragma once

// Strict reading of records and values that arrive as command arguments: the first value that does not fit
// fails the command with "invalid args `{arg}` for command `{command}`: {reason}" and nothing changes.

#include "base/json.h"
#include "state/service.h"
#include "state/settings.h"
#include "state/value_read.h"
#include "state/workspace.h"

#include <expected>
#include <string>
#include <string_view>

namespace ombrix {

std::string invalid_args_text(std::string_view arg, std::string_view command, std::string_view reason);
// The reason for an argument that is not there: "command {} missing required key {}".
std::string missing_key_reason(std::string_view command, std::string_view arg);

// Reads argument `arg` of `args` (the command's argument object) with `reader`, which answers
// ReadResult<T>; a missing argument, or an argument object that is not an object, is a missing key.
template <class Reader>
auto read_arg(const json::Value& args, std::string_view arg, std::string_view command, Reader&& reader)
    -> std::expected<typename std::invoke_result_t<Reader, const json::Value&>::value_type, std::string>
{
    const json::Value* value = nullptr;
    if (args.is_object()) {
        if (auto it = args.find(std::string(arg)); it != args.end()) {
            value = &*it;
        }
    }
    if (value == nullptr) {
        return std::unexpected(invalid_args_text(arg, command, missing_key_reason(command, arg)));
    }
    auto read = reader(*value);
    if (!read) {
        return std::unexpected(invalid_args_text(arg, command, read.error()));
    }
    return std::move(*read);
}

std::expected<bool, std::string> bool_arg(const json::Value& args, std::string_view arg, std::string_view command);
std::expected<std::string, std::string> string_arg(const json::Value& args, std::string_view arg,
                                                   std::string_view command);

// `settings` of update_settings, read as a whole record; with several bad keys the one that sorts first is
// reported.
std::expected<Settings, std::string> settings_arg(const json::Value& args,
                                                  std::string_view command = "update_settings");
std::expected<Workspace, std::string> workspace_arg(const json::Value& args,
                                                    std::string_view command = "update_workspace");
std::expected<Service, std::string> service_arg(const json::Value& args, std::string_view command = "update_service");

} // namespace ombrix
