#include "state/field_writers.h"

#include <cmath>

namespace ombrix {

void ser_opt_string_field(json::Writer& w, std::string_view key, const std::optional<std::string>& value)
{
    w.key(key);
    if (value) {
        w.string(*value);
    } else {
        w.null();
    }
}

void ser_string_list_field(json::Writer& w, std::string_view key, const std::vector<std::string>& values)
{
    w.key(key);
    w.begin_array();
    for (const auto& v : values) {
        w.string(v);
    }
    w.end_array();
}

void ser_opt_bool_field(json::Writer& w, std::string_view key, std::optional<bool> value)
{
    w.key(key);
    if (value) {
        w.boolean(*value);
    } else {
        w.null();
    }
}

void ser_opt_u64_field(json::Writer& w, std::string_view key, std::optional<std::uint64_t> value)
{
    w.key(key);
    if (value) {
        w.number(*value);
    } else {
        w.null();
    }
}

void ser_f64_field(json::Writer& w, std::string_view key, double value)
{
    w.key(key);
    if (std::isfinite(value)) {
        w.number(value);
    } else {
        w.null();
    }
}

void ser_extra_keys(json::Writer& w, const ExtraKeys& extra)
{
    for (const auto& [key, value] : extra) {
        w.key(key);
        w.value(value);
    }
}

} // namespace ombrix
