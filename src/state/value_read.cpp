/*
 * Reads single JSON values strictly: a reader returns the value in its C++ type, or a sentence
 * naming what was found and what was expected. Nothing is converted between kinds, so the string
 * "1" is not a number and 0 is not a boolean. The narrower and optional readers are built on the
 * basic ones and pass their error text on unchanged, and the four message builders keep the
 * wording uniform.
 */
#include "state/value_read.h"

#include <fmt/format.h>

#include <limits>

namespace ombrix {

std::string invalid_type(const json::Value& found, std::string_view expected)
{
    return json::describe_unexpected(found, expected, "invalid type");
}

// For a value of the right kind but out of range; a wrong kind goes to invalid_type.
std::string invalid_value(const json::Value& found, std::string_view expected)
{
    return json::describe_unexpected(found, expected, "invalid value");
}

std::string missing_field(std::string_view name)
{
    return fmt::format("missing field `{}`", name);
}

std::string invalid_length(std::size_t length, std::string_view expected)
{
    return fmt::format("invalid length {}, expected {}", length, expected);
}

ReadResult<std::string> read_string(const json::Value& v)
{
    if (!v.is_string()) {
        return std::unexpected(invalid_type(v, "a string"));
    }
    return v.get_ref<const std::string&>();
}

ReadResult<bool> read_bool(const json::Value& v)
{
    if (!v.is_boolean()) {
        return std::unexpected(invalid_type(v, "a boolean"));
    }
    return v.get<bool>();
}

ReadResult<std::uint64_t> read_unsigned(const json::Value& v, std::uint64_t max, std::string_view expected)
{
    // The unsigned test comes first because is_number_integer is also true for unsigned numbers.
    // What reaches the second test is a signed integer, such as -1, and is reported as a bad
    // value. 1.0 passes neither test and is reported as a bad type.
    if (v.is_number_unsigned()) {
        auto n = v.get<std::uint64_t>();
        if (n > max) {
            return std::unexpected(invalid_value(v, expected));
        }
        return n;
    }
    if (v.is_number_integer()) {
        return std::unexpected(invalid_value(v, expected));
    }
    return std::unexpected(invalid_type(v, expected));
}

ReadResult<std::uint32_t> read_u32(const json::Value& v)
{
    auto n = read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32");
    if (!n) {
        return std::unexpected(std::move(n.error()));
    }
    // The cast loses nothing, since the limit was applied above: 4294967295 passes and 4294967296
    // has already been refused.
    return static_cast<std::uint32_t>(*n);
}

ReadResult<std::uint64_t> read_u64(const json::Value& v)
{
    // With the largest limit the range check can't fail, so only sign and type are left to refuse
    // a value.
    return read_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64");
}

// Integers are accepted too and converted; beyond 2^53 a double may not hold them exactly.
ReadResult<double> read_f64(const json::Value& v)
{
    if (!v.is_number()) {
        return std::unexpected(invalid_type(v, "f64"));
    }
    return v.get<double>();
}

ReadResult<std::optional<std::string>> read_opt_string(const json::Value& v)
{
    // A success that holds an empty optional, so callers can tell null from an error.
    if (v.is_null()) {
        return std::optional<std::string>{};
    }
    auto s = read_string(v);
    if (!s) {
        return std::unexpected(std::move(s.error()));
    }
    return std::optional<std::string>(std::move(*s));
}

ReadResult<std::optional<std::uint64_t>> read_opt_u64(const json::Value& v)
{
    if (v.is_null()) {
        return std::optional<std::uint64_t>{};
    }
    auto n = read_u64(v);
    if (!n) {
        return std::unexpected(std::move(n.error()));
    }
    return std::optional<std::uint64_t>(*n);
}

ReadResult<std::vector<std::string>> read_string_list(const json::Value& v)
{
    if (!v.is_array()) {
        return std::unexpected(invalid_type(v, "a sequence"));
    }
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& element : v) {
        if (!element.is_string()) {
            // Describes the offending element, not the list. The strings gathered so far are
            // discarded.
            return std::unexpected(invalid_type(element, "a string"));
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

} // namespace ombrix
