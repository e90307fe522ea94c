/*
 * Copies the engine's string out as bytes with their length, so that the NUL between name and args
 * survives, and splits it there.
 */
#include "platform/gtk/call_reader.h"

#include <string_view>

namespace ombrix::platform::gtk {

std::optional<CallParts> read_call(JSCValue* value)
{
    if (!value || !jsc_value_is_string(value))
        return std::nullopt;
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    const std::string_view text = data ? std::string_view(data, size) : std::string_view();
    std::optional<CallParts> parts;
    // For "get_state\0{}" the cut is 9, giving "get_state" and "{}"; both are copies, so they
    // outlive the bytes released below.
    if (const auto cut = text.find('\0'); cut != std::string_view::npos)
        parts = CallParts{std::string(text.substr(0, cut)), std::string(text.substr(cut + 1))};
    g_bytes_unref(bytes);
    return parts;
}

} // namespace ombrix::platform::gtk
