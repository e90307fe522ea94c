#pragma once

// The arguments a command declares and their reading from the invocation's JSON object. Every failure is
// the one text "invalid args `{key}` for command `{command}`: {reason}", the reason in the JSON reader's
// words; the first argument in declared order that cannot be read decides, and no later one is read.

#include "base/json.h"
#include "commands/new_service.h"
#include "commands/stage_rect.h"
#include "state/service.h"
#include "state/settings.h"
#include "state/workspace.h"

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ombrix::commands {

enum class ArgType {
    text,
    optional_text,
    flag,
    optional_flag,
    count,          // unsigned 32-bit
    optional_count, // unsigned 32-bit
    number,         // unsigned 64-bit
    signed_number,  // signed 32-bit
    text_list,
    pair_list,      // [[text, text], ...]
    choice,         // one of ArgDecl::choices; absent when missing or null
    optional_bytes, // a list of numbers 0 to 255
    rgb,            // exactly three numbers 0 to 255
    record,
};

enum class RecordKind { new_service, service, workspace, settings, stage_rect, bridge_msg };

struct ArgDecl {
    std::string_view key;
    ArgType type = ArgType::text;
    RecordKind record = RecordKind::new_service;          // ArgType::record only
    std::span<const std::string_view> choices = {};      // ArgType::choice only
};

// The value of one read argument. Optional types that were missing or null hold std::monostate.
using ArgValue = std::variant<std::monostate, std::string, bool, std::uint32_t, std::uint64_t, std::int32_t,
                              std::vector<std::string>, std::vector<std::pair<std::string, std::string>>,
                              std::vector<std::uint8_t>, NewService, Service, Workspace, Settings, json::Value, StageRect>;

// The arguments of one invocation, in declared order.
class ReadArgs {
public:
    ReadArgs() = default;
    explicit ReadArgs(std::vector<ArgValue> values) : m_values(std::move(values)) {}

    // The value at `index`, which the declaration fixed to be a T (a broken invariant otherwise).
    template <class T>
    const T& get(std::size_t index) const
    {
        return std::get<T>(m_values.at(index));
    }
    template <class T>
    T take(std::size_t index)
    {
        return std::move(std::get<T>(m_values.at(index)));
    }
    // For optional types: none when the argument was missing or null.
    template <class T>
    std::optional<T> optional(std::size_t index) const
    {
        const ArgValue& v = m_values.at(index);
        if (std::holds_alternative<std::monostate>(v))
            return std::nullopt;
        return std::get<T>(v);
    }
    std::size_t size() const { return m_values.size(); }

private:
    std::vector<ArgValue> m_values;
};

// The invocation's arguments as they arrived: the parsed JSON value (an object in practice) and its text,
// which the NewService reader looks at again for keys given twice.
struct RawArgs {
    json::Value value;
    std::string_view text;
};

// Parses the invocation's text; a text that is not JSON reads as no arguments at all (every required key
// then is missing).
json::Value parse_args_text(std::string_view text);

// Whether an argument of this type may be left out (it then reads as absent).
bool is_optional(ArgType type);

// Reads `decls` in order; the first failure is the whole "invalid args" text.
std::expected<ReadArgs, std::string> read_args(std::string_view command, std::span<const ArgDecl> decls,
                                               const RawArgs& raw);

// Reads the value of one present key as `decl` declares it; the failure is the bare reason.
std::expected<ArgValue, std::string> read_arg_value(const ArgDecl& decl, const json::Value& value,
                                                    const RawArgs& raw);

} // namespace ombrix::commands
