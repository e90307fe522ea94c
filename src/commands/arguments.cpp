/*
 * Turns an invocation's JSON object into typed values, guided by the arguments a command declares.
 * read_args walks the declarations and looks up each key; read_arg_value picks the reader by
 * ArgType, and read_record does the same for records by RecordKind. The readers return a bare
 * reason, which read_args wraps with the key and the command's name. Each declaration yields one
 * value, so an argument's index in ReadArgs equals its index in the declarations. Keys that no
 * declaration names are not looked at.
 */
#include "commands/arguments.h"

#include "commands/stage_rect.h"

#include "state/command_args.h"
#include "state/value_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace ombrix::commands {

// The choice type counts as optional although its name does not say so. A new optional type must
// be added here, or the default makes a missing key a failure.
bool is_optional(ArgType type)
{
    switch (type) {
    case ArgType::optional_text:
    case ArgType::optional_flag:
    case ArgType::optional_count:
    case ArgType::choice:
    case ArgType::optional_bytes:
        return true;
    default:
        return false;
    }
}

namespace {

// Moves a reader's result into the variant, or passes its error on. Naming T in the construction
// fixes the alternative, so a count stays a uint32_t and cannot turn into another number type;
// ReadArgs::get<T> throws if the alternative differs.
template <class T>
std::expected<ArgValue, std::string> as_arg(ReadResult<T> read)
{
    if (!read)
        return std::unexpected(std::move(read.error()));
    return ArgValue(std::in_place_type<T>, std::move(*read));
}

ReadResult<std::int32_t> read_i32(const json::Value& v)
{
    constexpr auto MIN = std::numeric_limits<std::int32_t>::min();
    constexpr auto MAX = std::numeric_limits<std::int32_t>::max();
    // Unsigned values are compared as unsigned, before any narrowing, so a huge one cannot wrap
    // into range. For example, 2147483648 is an invalid value, -2147483648 is accepted by the
    // signed branch, and 1.5 falls through both to the type error.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(MAX))
            return std::unexpected(invalid_value(v, "i32"));
        return static_cast<std::int32_t>(n);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < MIN || n > MAX)
            return std::unexpected(invalid_value(v, "i32"));
        return static_cast<std::int32_t>(n);
    }
    return std::unexpected(invalid_type(v, "i32"));
}

ReadResult<std::vector<std::pair<std::string, std::string>>> read_pairs(const json::Value& v)
{
    if (!v.is_array())
        return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(v.size());
    for (const auto& element : v) {
        if (!element.is_array())
            return std::unexpected(invalid_type(element, "a tuple of size 2"));
        // The size is checked before elements 0 and 1 are read. One bad pair fails the whole list,
        // so no partial list is returned.
        if (element.size() != 2)
            return std::unexpected(invalid_length(element.size(), "a tuple of size 2"));
        auto first = read_string(element[0]);
        if (!first)
            return std::unexpected(std::move(first.error()));
        auto second = read_string(element[1]);
        if (!second)
            return std::unexpected(std::move(second.error()));
        out.emplace_back(std::move(*first), std::move(*second));
    }
    return out;
}

// One element outside 0 to 255 fails the whole list. An empty array gives an empty vector, which
// is distinct from the absent value of a missing or null argument.
ReadResult<std::vector<std::uint8_t>> read_bytes(const json::Value& v)
{
    if (!v.is_array())
        return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<std::uint8_t> out;
    out.reserve(v.size());
    for (const auto& element : v) {
        auto n = read_unsigned(element, 255, "u8");
        if (!n)
            return std::unexpected(std::move(n.error()));
        out.push_back(static_cast<std::uint8_t>(*n));
    }
    return out;
}

ReadResult<std::vector<std::uint8_t>> read_rgb(const json::Value& v)
{
    constexpr std::string_view EXPECTED = "an array of length 3";
    if (!v.is_array())
        return std::unexpected(invalid_type(v, EXPECTED));
    // The length is judged before the elements: [300, 0] fails for its length of 2, while [300, 0,
    // 0] gets past this check and fails on its first number.
    if (v.size() != 3)
        return std::unexpected(invalid_length(v.size(), EXPECTED));
    return read_bytes(v);
}

// Words the list of choices for an error text: two give "`a` or `b`", three give "one of `a`, `b`,
// `c`".
std::string expected_variants(std::span<const std::string_view> choices)
{
    if (choices.empty())
        return "there are no variants";
    if (choices.size() == 1)
        return fmt::format("`{}`", choices[0]);
    if (choices.size() == 2)
        return fmt::format("`{}` or `{}`", choices[0], choices[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += fmt::format("`{}`", choices[i]);
    }
    return out;
}

// A word that can be quoted whole without carrying anything of a value the user typed elsewhere.
bool plain_word(std::string_view word)
{
    // The ranges are spelled out so that the locale has no say and the bytes of non-ASCII letters
    // are refused. The limit of 40 counts bytes.
    return !word.empty() && word.size() <= 40 && std::ranges::all_of(word, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

ReadResult<std::string> read_choice(const json::Value& v, std::span<const std::string_view> choices)
{
    if (!v.is_string())
        return std::unexpected(invalid_type(v, "string or map"));
    const auto& word = v.get_ref<const std::string&>();
    if (std::ranges::find(choices, word) != choices.end())
        return word;
    // The choices were compared exactly, so a word in the wrong case arrives here as well. A plain
    // one is named in the "unknown variant" text; one with a space, for instance, takes the
    // general invalid-value text instead.
    if (!plain_word(word))
        return std::unexpected(invalid_value(v, expected_variants(choices)));
    return std::unexpected(fmt::format("unknown variant `{}`, expected {}", word, expected_variants(choices)));
}

// Checks the outer shape only and hands the object on whole, so its fields are still unchecked
// when the command receives it.
ReadResult<json::Value> read_object_record(const json::Value& v, std::string_view expected)
{
    if (!v.is_object())
        return std::unexpected(invalid_type(v, expected));
    return v;
}

std::expected<ArgValue, std::string> read_record(const ArgDecl& decl, const json::Value& v, const RawArgs& raw)
{
    switch (decl.record) {
    case RecordKind::new_service: {
        // A parsed object holds one value per key, so a key given twice shows only in the raw
        // text. The scan is skipped for a value that is not an object, which is left to the
        // record's own reader.
        std::optional<std::string> repeated;
        if (v.is_object())
            repeated = first_repeated_key(raw.text, decl.key);
        return as_arg(new_service_from_value(v, repeated));
    }
    case RecordKind::service: return as_arg(service_from_value(v));
    case RecordKind::workspace: return as_arg(read_workspace_map(v));
    case RecordKind::settings: return as_arg(settings_from_value(v));
    case RecordKind::stage_rect: {
        static constexpr std::string_view KEYS[] = {"left", "top", "right", "bottom", "radius", "hole"};
        std::optional<std::string> repeated;
        if (v.is_object())
            repeated = first_repeated_key(raw.text, decl.key, KEYS);
        return as_arg(read_stage_rect(v, repeated));
    }
    case RecordKind::bridge_msg: return as_arg(read_object_record(v, "internally tagged enum BridgeMsg"));
    }
    // The switch has no default, so a compiler can warn when a new RecordKind lacks a case; this
    // line answers for a value outside the enum.
    return std::unexpected(std::string("unknown record"));
}

} // namespace

json::Value parse_args_text(std::string_view text)
{
    // The parser's error is dropped. A command whose arguments are all optional therefore still
    // reads successfully from text that is not JSON.
    auto parsed = json::parse(text);
    return parsed ? std::move(*parsed) : json::Value();
}

std::expected<ArgValue, std::string> read_arg_value(const ArgDecl& decl, const json::Value& v, const RawArgs& raw)
{
    // Null stands for absence only where the type is optional; for a required type it goes on to
    // the reader like any other value.
    if (v.is_null() && is_optional(decl.type))
        return ArgValue();
    switch (decl.type) {
    case ArgType::text:
    case ArgType::optional_text: return as_arg(read_string(v));
    case ArgType::flag:
    case ArgType::optional_flag: return as_arg(read_bool(v));
    case ArgType::count:
    case ArgType::optional_count: return as_arg(read_u32(v));
    case ArgType::number: return as_arg(read_u64(v));
    case ArgType::signed_number: return as_arg(read_i32(v));
    case ArgType::text_list: return as_arg(read_string_list(v));
    case ArgType::pair_list: return as_arg(read_pairs(v));
    case ArgType::choice: return as_arg(read_choice(v, decl.choices));
    case ArgType::optional_bytes: return as_arg(read_bytes(v));
    case ArgType::rgb: return as_arg(read_rgb(v));
    case ArgType::record: return read_record(decl, v, raw);
    }
    return std::unexpected(std::string("unknown argument type"));
}

std::expected<ReadArgs, std::string> read_args(std::string_view command, std::span<const ArgDecl> decls,
                                               const RawArgs& raw)
{
    std::vector<ArgValue> values;
    values.reserve(decls.size());
    for (const ArgDecl& decl : decls) {
        // Points into raw.value and copies nothing, so it is valid only while raw lives. It stays
        // null when the key is missing or the arguments are not an object.
        const json::Value* present = nullptr;
        if (raw.value.is_object())
            if (auto it = raw.value.find(std::string(decl.key)); it != raw.value.end())
                present = &*it;
        if (!present) {
            if (!is_optional(decl.type))
                return std::unexpected(invalid_args_text(decl.key, command, missing_key_reason(command, decl.key)));
            // The empty value holds the argument's place. If the first of two arguments is
            // missing, the second is still found at index 1.
            values.emplace_back();
            continue;
        }
        auto value = read_arg_value(decl, *present, raw);
        if (!value)
            return std::unexpected(invalid_args_text(decl.key, command, value.error()));
        values.push_back(std::move(*value));
    }
    return ReadArgs(std::move(values));
}

} // namespace ombrix::commands
