/*
 * Converts download records between JSON and SavedDownload. Reading takes a keyed object or a
 * positional array; both end in read_field, which picks the member and the type its value must
 * have. The order of Field, of FIELD_KEYS and of the array form is the same, so the three must
 * change together. Writing produces the object form.
 */
#include "state/saved_download.h"

#include <array>
#include <optional>

namespace ombrix {

namespace {

enum class Field { name, path, size, finished, service };

// Entry i is the key of the Field with value i; field_of relies on this when it casts the index.
constexpr std::array<std::string_view, 5> FIELD_KEYS = {"name", "path", "size", "finished", "service"};

std::optional<Field> field_of(std::string_view key)
{
    for (std::size_t i = 0; i < FIELD_KEYS.size(); ++i) {
        if (FIELD_KEYS[i] == key) {
            return static_cast<Field>(i);
        }
    }
    return std::nullopt;
}

ReadResult<void> read_field(SavedDownload& d, Field f, const json::Value& v)
{
    auto take_text = [&](std::string& into) -> ReadResult<void> {
        auto s = read_string(v);
        if (!s) {
            return std::unexpected(std::move(s.error()));
        }
        into = std::move(*s);
        return {};
    };
    auto take_number = [&](std::uint64_t& into) -> ReadResult<void> {
        auto n = read_u64(v);
        if (!n) {
            return std::unexpected(std::move(n.error()));
        }
        into = *n;
        return {};
    };
    switch (f) {
    case Field::name:
        return take_text(d.name);
    case Field::path:
        return take_text(d.path);
    case Field::size:
        return take_number(d.size);
    case Field::finished:
        return take_number(d.finished);
    case Field::service:
        return take_text(d.service);
    }
    return {};
}

} // namespace

ReadResult<SavedDownload> saved_download_from_value(const json::Value& v)
{
    SavedDownload d;
    if (v.is_object()) {
        for (const auto& [key, value] : v.items()) {
            if (auto f = field_of(key)) {
                // The first bad value ends the read, and the half-filled d never reaches the
                // caller.
                if (auto r = read_field(d, *f, value); !r) {
                    return std::unexpected(std::move(r.error()));
                }
            }
        }
        return d;
    }
    if (v.is_array()) {
        // Refused before the loop, because the cast of i to Field is meaningful only for 0 to 4. A
        // shorter array such as ["a.pdf"] runs the loop once and leaves the other members at their
        // defaults.
        if (v.size() > FIELD_KEYS.size()) {
            return std::unexpected(invalid_length(v.size(), "fewer elements in array"));
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (auto r = read_field(d, static_cast<Field>(i), v[i]); !r) {
                return std::unexpected(std::move(r.error()));
            }
        }
        return d;
    }
    return std::unexpected(invalid_type(v, "struct SavedDownload"));
}

void ser_saved_download(json::Writer& w, const SavedDownload& d)
{
    w.begin_object();
    w.field("name", d.name);
    w.field("path", d.path);
    w.field("size", d.size);
    w.field("finished", d.finished);
    w.field("service", d.service);
    w.end_object();
}

void ser_saved_downloads_field(json::Writer& w, std::string_view key, const std::vector<SavedDownload>& list,
                               std::span<const SavedDownload> more)
{
    // Needs an object open in w. With both lists empty the key is still written, holding an empty
    // array.
    w.key(key);
    w.begin_array();
    for (const auto& d : list) {
        ser_saved_download(w, d);
    }
    for (const auto& d : more) {
        ser_saved_download(w, d);
    }
    w.end_array();
}

} // namespace ombrix
