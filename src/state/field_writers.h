#pragma once

// Entry writers shared by the record writers and by answers of other areas that reuse the state's field
// forms. Each writes one entry of the object the writer is in; the writer places the separators.

#include "base/json.h"
#include "state/value_read.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// The text, or null when absent.
void ser_opt_string_field(json::Writer& w, std::string_view key, const std::optional<std::string>& value);
void ser_string_list_field(json::Writer& w, std::string_view key, const std::vector<std::string>& values);
// null, true or false.
void ser_opt_bool_field(json::Writer& w, std::string_view key, std::optional<bool> value);
// The number, or null when absent.
void ser_opt_u64_field(json::Writer& w, std::string_view key, std::optional<std::uint64_t> value);
// The shortest text that reads back to the same double, or null when it is not finite.
void ser_f64_field(json::Writer& w, std::string_view key, double value);
// The same with a fixed key.
void ser_opt_string_field(json::Writer& w, const json::Key& key, const std::optional<std::string>& value);
void ser_string_list_field(json::Writer& w, const json::Key& key, const std::vector<std::string>& values);
void ser_f64_field(json::Writer& w, const json::Key& key, double value);
// Each extra key as its own entry, ascending by key, values in normal form.
void ser_extra_keys(json::Writer& w, const ExtraKeys& extra);

} // namespace ombrix
