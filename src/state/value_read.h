#pragma once

// Strict readers of single JSON values, shared by every record reader. A value that does not fit gives the
// reason in the JSON reader's words ("invalid type: null, expected a boolean", "invalid value: integer `-1`,
// expected u32"); a quoted part always sits behind a quotation mark or backquote so that notes can cut it.

#include "base/json.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

template <class T>
using ReadResult = std::expected<T, std::string>;

// Keys a record does not know, kept with their values and written back in ascending byte order of the key.
using ExtraKeys = std::map<std::string, json::Value>;

std::string invalid_type(const json::Value& found, std::string_view expected);
std::string invalid_value(const json::Value& found, std::string_view expected);
std::string missing_field(std::string_view name);
std::string invalid_length(std::size_t length, std::string_view expected);

ReadResult<std::string> read_string(const json::Value& v);
ReadResult<bool> read_bool(const json::Value& v);
// A JSON integer from 0 to `max`; `expected` names the width ("u8", "u16", "u32", "u64"). A number
// written with a fraction or exponent is a type error even when its value is whole.
ReadResult<std::uint64_t> read_unsigned(const json::Value& v, std::uint64_t max, std::string_view expected);
ReadResult<std::uint32_t> read_u32(const json::Value& v);
ReadResult<std::uint64_t> read_u64(const json::Value& v);
// Any JSON number. The JSON layer refuses numbers that overflow, so the result is finite.
ReadResult<double> read_f64(const json::Value& v);
// null gives none.
ReadResult<std::optional<std::string>> read_opt_string(const json::Value& v);
ReadResult<std::optional<std::uint64_t>> read_opt_u64(const json::Value& v);
// An array of strings; one element of another type fails the whole list.
ReadResult<std::vector<std::string>> read_string_list(const json::Value& v);

} // namespace ombrix
