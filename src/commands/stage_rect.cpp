/*
 * Reads a StageRect from JSON and, as a separate step, bounds its numbers. The reader takes an
 * object, or an array of 5 or 6 items, and returns the error of the first thing it cannot accept.
 * It checks shape and type but no range, so the limits hold once normalise_stage_rect has run.
 * Both forms and the clamping reach the five single numbers by index through `field`.
 */
#include "commands/stage_rect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ombrix::commands {

namespace {

constexpr std::string_view RECORD = "struct StageRect";
constexpr std::string_view ARRAY_RECORD = "struct StageRect with 6 elements";
constexpr std::string_view HOLE = "an array of length 4";
constexpr std::array<std::string_view, 5> NUMBER_KEYS = {"left", "top", "right", "bottom", "radius"};

ReadResult<std::array<double, 4>> read_hole(const json::Value& v)
{
    if (!v.is_array())
        return std::unexpected(invalid_type(v, HOLE));
    if (v.size() != 4)
        return std::unexpected(invalid_length(v.size(), HOLE));
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        auto n = read_f64(v[i]);
        if (!n)
            return std::unexpected(std::move(n.error()));
        out[i] = *n;
    }
    return out;
}

// The table's order must match NUMBER_KEYS and the array form, or values land in the wrong member.
// `i` must be below 5, and the pointer is good as long as `rect` is.
double* field(StageRect& rect, std::size_t i)
{
    std::array<double*, 5> fields = {&rect.left, &rect.top, &rect.right, &rect.bottom, &rect.radius};
    return fields[i];
}

ReadResult<StageRect> read_array_form(const json::Value& v)
{
    if (v.size() != 5 && v.size() != 6)
        return std::unexpected(invalid_length(v.size(), ARRAY_RECORD));
    StageRect rect;
    for (std::size_t i = 0; i < 5; ++i) {
        auto n = read_f64(v[i]);
        if (!n)
            return std::unexpected(std::move(n.error()));
        *field(rect, i) = *n;
    }
    if (v.size() == 6) {
        auto hole = read_hole(v[5]);
        if (!hole)
            return std::unexpected(std::move(hole.error()));
        rect.hole = *hole;
    }
    return rect;
}

// The finite test has to come first: std::clamp hands a NaN back unchanged, since comparisons with
// it are false. An infinity becomes 0 rather than `max`.
double clamp_finite(double value, double max)
{
    if (!std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, max);
}

} // namespace

ReadResult<StageRect> read_stage_rect(const json::Value& v, const std::optional<std::string>& repeated)
{
    if (v.is_array())
        return read_array_form(v);
    if (!v.is_object())
        return std::unexpected(invalid_type(v, RECORD));
    // Checked before any field is read, so a repeat is reported ahead of a missing or mistyped
    // field. A repeated key the record does not know passes.
    if (repeated && (std::ranges::find(NUMBER_KEYS, *repeated) != NUMBER_KEYS.end() || *repeated == "hole"))
        return std::unexpected(fmt::format("duplicate field `{}`", *repeated));
    StageRect rect;
    for (std::size_t i = 0; i < NUMBER_KEYS.size(); ++i) {
        auto it = v.find(NUMBER_KEYS[i]);
        if (it == v.end())
            return std::unexpected(missing_field(NUMBER_KEYS[i]));
        auto n = read_f64(*it);
        if (!n)
            return std::unexpected(std::move(n.error()));
        *field(rect, i) = *n;
    }
    // Leaving `hole` out is accepted, but a null one reaches read_hole and is refused as a wrong
    // type.
    if (auto it = v.find("hole"); it != v.end()) {
        auto hole = read_hole(*it);
        if (!hole)
            return std::unexpected(std::move(hole.error()));
        rect.hole = *hole;
    }
    return rect;
}

StageRect normalise_stage_rect(StageRect rect)
{
    for (std::size_t i = 0; i < 4; ++i)
        *field(rect, i) = clamp_finite(*field(rect, i), MAX_STAGE_INSET);
    // Two bounds in turn: 50 passes the inset limit and is cut to 32, while an infinite radius is
    // already 0.
    rect.radius = std::min(clamp_finite(rect.radius, MAX_STAGE_INSET), MAX_STAGE_RADIUS);
    for (double& n : rect.hole)
        n = clamp_finite(n, MAX_STAGE_HOLE);
    return rect;
}

} // namespace ombrix::commands
