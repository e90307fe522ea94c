/*
 * Writes key-and-value entries into an object the caller has already begun on the json::Writer,
 * with null for absent optionals and non-finite doubles. The templates hold the bodies that the
 * string_view and json::Key overloads share, so both key forms take the same path. The surrounding
 * object is begun and ended by the caller, and entries appear in the order of the calls.
 */
#include "state/field_writers.h"

#include <cmath>

namespace ombrix {

namespace {

template <class Key>
void opt_string_field(json::Writer& w, const Key& key, const std::optional<std::string>& value)
{
    // An absent text still gets its key, and an empty text that is present is written as a string,
    // so the two stay distinct.
    if (value) {
        w.field(key, std::string_view(*value));
    } else {
        w.key(key);
        w.null();
    }
}

template <class Key>
void string_list_field(json::Writer& w, const Key& key, const std::vector<std::string>& values)
{
    w.key(key);
    w.begin_array();
    for (const auto& v : values) {
        w.string(v);
    }
    w.end_array();
}

template <class Key>
void f64_field(json::Writer& w, const Key& key, double value)
{
    w.key(key);
    // JSON has no form for NaN or the infinities, so these become null and the output stays
    // parsable.
    if (std::isfinite(value)) {
        w.number(value);
    } else {
        w.null();
    }
}

} // namespace

void ser_opt_string_field(json::Writer& w, std::string_view key, const std::optional<std::string>& value)
{
    opt_string_field(w, key, value);
}

void ser_opt_string_field(json::Writer& w, const json::Key& key, const std::optional<std::string>& value)
{
    opt_string_field(w, key, value);
}

void ser_string_list_field(json::Writer& w, std::string_view key, const std::vector<std::string>& values)
{
    string_list_field(w, key, values);
}

void ser_string_list_field(json::Writer& w, const json::Key& key, const std::vector<std::string>& values)
{
    string_list_field(w, key, values);
}

void ser_opt_bool_field(json::Writer& w, std::string_view key, std::optional<bool> value)
{
    w.key(key);
    // Tests presence, not the value: a held false is written as false.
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
    f64_field(w, key, value);
}

void ser_f64_field(json::Writer& w, const json::Key& key, double value)
{
    f64_field(w, key, value);
}

void ser_extra_keys(json::Writer& w, const ExtraKeys& extra)
{
    for (const auto& [key, value] : extra) {
        w.key(key);
        w.value(value);
    }
}

} // namespace ombrix
