#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace ombrix::json {

namespace {

void indent(std::string& out, int level)
{
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

template <typename Integer>
void write_integer(std::string& out, Integer n)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
    out.append(buffer, result.ptr);
}

} // namespace

namespace {

// Whether any of the eight bytes of `word` must be escaped: a control character, a quote or a backslash.
// Each test is exact for the word as a whole (a set high bit can only come from a matching byte or from a
// borrow that a matching byte below it started), which is all the scan needs.
bool word_needs_escape(std::uint64_t word)
{
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
    const std::uint64_t control = (word - ONES * 0x20) & ~word;
    const std::uint64_t quote = word ^ (ONES * '"');
    const std::uint64_t backslash = word ^ (ONES * '\\');
    return ((control | ((quote - ONES) & ~quote) | ((backslash - ONES) & ~backslash)) & HIGH) != 0;
}

} // namespace

void write_string(std::string& out, std::string_view text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;
    std::size_t i = 0;
    // Most text needs no escape at all: eight bytes at a time until a word holds one.
    while (i < text.size()) {
        const std::size_t left = text.size() - i;
        // The last few bytes are padded with a letter, so that a short text is one test too.
        std::uint64_t word = 0x6161616161616161ULL;
        std::memcpy(&word, text.data() + i, std::min<std::size_t>(left, sizeof word));
        if (!word_needs_escape(word)) {
            i += std::min<std::size_t>(left, sizeof word);
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        ++i;
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + run, i - 1 - run);
        run = i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0xF]);
        }
    }
    out.append(text.data() + run, text.size() - run);
    out.push_back('"');
}

void write_double(std::string& out, double value)
{
    // A non-finite number has no JSON form; serde_json puts null in its place.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest digits that read back to the value, laid out as serde_json's Ryu formatter does so that
    // rewritten files keep their bytes: plain with ".0" while the number is whole with at most 16 digits,
    // plain with a point inside the first 16 digits, "0.000ddd" with at most four zeros after the point,
    // else an exponent.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    if (mantissa.starts_with('-')) {
        out.push_back('-');
        mantissa.remove_prefix(1);
    }
    char digit_buffer[20];
    std::size_t length = 0;
    for (char c : mantissa)
        if (c != '.')
            digit_buffer[length++] = c;
    const std::string_view digits(digit_buffer, length);
    int exponent = 0;
    std::string_view exponent_text = text.substr(e + 1);
    if (exponent_text.starts_with('+'))
        exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    const int n = static_cast<int>(length);
    const int k = exponent - (n - 1); // value = digits * 10^k
    const int kk = exponent + 1;      // 10^(kk-1) <= value < 10^kk
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(kk - n), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (n > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        write_integer(out, kk - 1);
    }
}

void write_value(std::string& out, const Value& value, Style style, int level)
{
    const bool pretty = style == Style::pretty;
    switch (value.type()) {
    case Value::value_t::object: {
        const auto& object = value.get_ref<const Value::object_t&>();
        out.push_back('{');
        bool first = true;
        for (const auto& [key, member] : object) {
            if (!first)
                out.push_back(',');
            first = false;
            if (pretty)
                indent(out, level + 1);
            write_string(out, key);
            out += pretty ? ": " : ":";
            write_value(out, member, style, level + 1);
        }
        if (pretty && !object.empty())
            indent(out, level);
        out.push_back('}');
        return;
    }
    case Value::value_t::array: {
        const auto& array = value.get_ref<const Value::array_t&>();
        out.push_back('[');
        bool first = true;
        for (const auto& element : array) {
            if (!first)
                out.push_back(',');
            first = false;
            if (pretty)
                indent(out, level + 1);
            write_value(out, element, style, level + 1);
        }
        if (pretty && !array.empty())
            indent(out, level);
        out.push_back(']');
        return;
    }
    case Value::value_t::string:
        write_string(out, value.get_ref<const Value::string_t&>());
        return;
    case Value::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Value::value_t::number_integer:
        write_integer(out, value.get<std::int64_t>());
        return;
    case Value::value_t::number_unsigned:
        write_integer(out, value.get<std::uint64_t>());
        return;
    case Value::value_t::number_float:
        write_double(out, value.get<double>());
        return;
    case Value::value_t::binary: {
        // Never read from a text; written as the list of its bytes so that the output stays JSON.
        Value bytes = Value::array();
        for (std::uint8_t b : value.get_binary())
            bytes.push_back(b);
        write_value(out, bytes, style, level);
        return;
    }
    case Value::value_t::null:
    case Value::value_t::discarded:
        out += "null";
        return;
    }
}

std::string to_text(const Value& value, Style style)
{
    std::string out;
    write_value(out, value, style, 0);
    return out;
}

Writer::Writer(std::string& out, Style style, int level) : m_out(out), m_style(style), m_base_level(level) {}

void Writer::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (m_stack.empty())
        return;
    Frame& frame = m_stack.back();
    if (!frame.empty)
        m_out.push_back(',');
    frame.empty = false;
    if (m_style == Style::pretty)
        indent(m_out, m_base_level + static_cast<int>(m_stack.size()));
}

void Writer::begin_object()
{
    before_value();
    m_out.push_back('{');
    m_stack.push_back(Frame{true, true});
}

void Writer::end_object()
{
    const Frame frame = m_stack.back();
    m_stack.pop_back();
    if (m_style == Style::pretty && !frame.empty)
        indent(m_out, m_base_level + static_cast<int>(m_stack.size()));
    m_out.push_back('}');
}

void Writer::begin_array()
{
    before_value();
    m_out.push_back('[');
    m_stack.push_back(Frame{false, true});
}

void Writer::end_array()
{
    const Frame frame = m_stack.back();
    m_stack.pop_back();
    if (m_style == Style::pretty && !frame.empty)
        indent(m_out, m_base_level + static_cast<int>(m_stack.size()));
    m_out.push_back(']');
}

void Writer::key(std::string_view k)
{
    Frame& frame = m_stack.back();
    if (!frame.empty)
        m_out.push_back(',');
    frame.empty = false;
    if (m_style == Style::pretty)
        indent(m_out, m_base_level + static_cast<int>(m_stack.size()));
    write_string(m_out, k);
    m_out += m_style == Style::pretty ? ": " : ":";
    m_after_key = true;
}

void Writer::null()
{
    before_value();
    m_out += "null";
}

void Writer::boolean(bool b)
{
    before_value();
    m_out += b ? "true" : "false";
}

void Writer::string(std::string_view s)
{
    before_value();
    write_string(m_out, s);
}

void Writer::number(std::int64_t n)
{
    before_value();
    write_integer(m_out, n);
}

void Writer::number(std::uint64_t n)
{
    before_value();
    write_integer(m_out, n);
}

void Writer::number(double d)
{
    before_value();
    write_double(m_out, d);
}

void Writer::value(const Value& v)
{
    before_value();
    write_value(m_out, v, m_style, m_base_level + static_cast<int>(m_stack.size()));
}

} // namespace ombrix::json
