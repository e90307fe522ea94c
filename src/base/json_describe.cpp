/*
 * Turns a JSON value that did not fit into a one-line sentence: the kind of problem, what was
 * found and what was expected. The wording is chosen by the value's type and appended to one
 * string, with texts passing through the excerpt helper and finite floats through write_double.
 * Booleans, numbers and texts stand between backquotes or double quotes, while null and containers
 * are only named, so a reader can cut at the first such mark and keep no stored value.
 */
#include "base/json.h"

#include <cmath>

namespace ombrix::json {

namespace {

// Longest part of a stored text that a description quotes; a note must never carry a whole value.
constexpr std::size_t EXCERPT_BYTES = 40;

void append_hex_escape(std::string& out, unsigned code)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u{";
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned digit = (code >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            out.push_back(HEX[digit]);
            started = true;
        }
    }
    out.push_back('}');
}

// The excerpt in double quotes, escaped so that it stays on one line and shows its control characters.
void append_quoted_excerpt(std::string& out, std::string_view text)
{
    std::size_t cut = text.size();
    if (cut > EXCERPT_BYTES) {
        cut = EXCERPT_BYTES;
        // text[cut] is the first byte left out; while it is a UTF-8 continuation byte, the cut
        // would split a character. With a two-byte letter at 39 and 40, cut moves from 40 to 39
        // and the letter is dropped whole.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
    }
    out.push_back('"');
    for (std::size_t i = 0; i < cut; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\0': out += "\\0"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            append_hex_escape(out, c);
            continue;
        }
        // C1 controls (U+0080..U+009F) and the line and paragraph separators would break a log line too.
        if (c == 0xC2 && i + 1 < cut && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            append_hex_escape(out, static_cast<unsigned char>(text[i + 1]));
            ++i;
            continue;
        }
        if (c == 0xE2 && i + 2 < cut && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
            append_hex_escape(out, text[i + 2] == '\xA8' ? 0x2028 : 0x2029);
            i += 2;
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    out.push_back('"');
    // The dots stand outside the closing quote, which tells a cut text from one that itself ends
    // in dots.
    if (cut < text.size())
        out += "...";
}

void append_float(std::string& out, double d)
{
    // Non-finite values are named here because write_double would turn them into null.
    if (std::isnan(d))
        out += "NaN";
    else if (std::isinf(d))
        out += d < 0 ? "-inf" : "inf";
    else
        write_double(out, d);
}

} // namespace

std::string describe_unexpected(const Value& value, std::string_view expected, std::string_view kind)
{
    std::string out(kind);
    out += ": ";
    switch (value.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
        out += "null";
        break;
    case Value::value_t::boolean:
        out += value.get<bool>() ? "boolean `true`" : "boolean `false`";
        break;
    case Value::value_t::number_integer:
        out += "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        break;
    case Value::value_t::number_unsigned:
        out += "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        break;
    case Value::value_t::number_float:
        out += "floating point `";
        append_float(out, value.get<double>());
        out += "`";
        break;
    case Value::value_t::string:
        out += "string ";
        append_quoted_excerpt(out, value.get_ref<const Value::string_t&>());
        break;
    case Value::value_t::array:
        out += "sequence";
        break;
    case Value::value_t::object:
        out += "map";
        break;
    case Value::value_t::binary:
        out += "byte array";
        break;
    }
    out += ", expected ";
    out += expected;
    return out;
}

} // namespace ombrix::json
