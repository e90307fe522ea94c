#include "platform/gtk/call_reader.h"

#include <string_view>

namespace ombrix::platform::gtk {

namespace {

// "<name>\0<args>" for a pair whose two texts read to UTF-8 whole, with no NUL to end them early: exactly the
// pairs whose texts read_call_by_items gives unshortened; null for everything else.
constexpr const char* JOIN = R"js((v) => Array.isArray(v) && v.length === 2 &&
  typeof v[0] === 'string' && typeof v[1] === 'string' &&
  !v[0].includes('\0') && !v[1].includes('\0') && v[0].isWellFormed() && v[1].isWellFormed()
  ? v[0] + '\0' + v[1] : null)js";

std::optional<std::string> text_at(JSCValue* array, guint index)
{
    JSCValue* item = jsc_value_object_get_property_at_index(array, index);
    std::optional<std::string> text;
    if (item && jsc_value_is_string(item)) {
        char* chars = jsc_value_to_string(item);
        text = chars ? chars : "";
        g_free(chars);
    }
    if (item)
        g_object_unref(item);
    return text;
}

} // namespace

std::optional<CallParts> read_call_by_items(JSCValue* value)
{
    if (!value || !jsc_value_is_array(value))
        return std::nullopt;
    JSCValue* length = jsc_value_object_get_property(value, "length");
    bool pair = length && jsc_value_is_number(length) && jsc_value_to_int32(length) == 2;
    if (length)
        g_object_unref(length);
    if (!pair)
        return std::nullopt;
    auto name = text_at(value, 0);
    auto args = text_at(value, 1);
    if (!name || !args)
        return std::nullopt;
    return CallParts{std::move(*name), std::move(*args)};
}

std::optional<CallParts> CallReader::read(JSCValue* value)
{
    if (!value)
        return std::nullopt;
    JSCContext* context = jsc_value_get_context(value);
    if (context != m_context.get()) {
        m_context = GObjectPtr<JSCContext>::share(context);
        m_join = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context, JOIN, -1));
        if (!m_join || !jsc_value_is_function(m_join.get())) {
            jsc_context_clear_exception(context);
            m_join = {};
        }
    }
    if (!m_join)
        return read_call_by_items(value);
    JSCValue* joined = jsc_value_function_call(m_join.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE);
    std::optional<CallParts> parts;
    if (joined && jsc_value_is_string(joined)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(joined);
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        const std::string_view text = data ? std::string_view(data, size) : std::string_view();
        if (const auto cut = text.find('\0'); cut != std::string_view::npos)
            parts = CallParts{std::string(text.substr(0, cut)), std::string(text.substr(cut + 1))};
        g_bytes_unref(bytes);
    }
    if (joined)
        g_object_unref(joined);
    if (parts)
        return parts;
    if (jsc_context_get_exception(context))
        jsc_context_clear_exception(context);
    return read_call_by_items(value);
}

} // namespace ombrix::platform::gtk
