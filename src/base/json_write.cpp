#include "base/json.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool byte_needs_escape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

std::uint64_t load8(const char* from)
{
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    return word;
}

std::uint32_t load4(const char* from)
{
    std::uint32_t word;
    std::memcpy(&word, from, sizeof word);
    return word;
}

// Copies bytes one by one until one must be escaped; answers how many were copied.
std::size_t copy_bytes_plain(char* to, const char* from, std::size_t size)
{
    std::size_t i = 0;
    for (; i < size && !byte_needs_escape(static_cast<unsigned char>(from[i])); ++i)
        to[i] = from[i];
    return i;
}

#if defined(__SSE2__)
// The bits of the bytes among the sixteen at `from` that must be escaped.
int block_escapes(const char* from)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i last_control = _mm_set1_epi8(0x1f);
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(block, last_control), last_control);
    const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
    return _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash)));
}

// copy_plain for sixteen bytes or more, sixteen at a time.
std::size_t copy_plain_blocks(char* to, const char* from, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        if (const int escapes = block_escapes(from + i)) {
            const auto plain = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(escapes)));
            std::memcpy(to + i, from + i, plain);
            return i + plain;
        }
        std::memcpy(to + i, from + i, 16);
    }
    if (i == size)
        return size;
    // The last bytes as the block that ends with them; the bytes it shares with the one before are plain.
    const std::size_t last = size - 16;
    if (const int escapes = block_escapes(from + last)) {
        const auto plain = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(escapes)));
        std::memcpy(to + i, from + i, last + plain - i);
        return last + plain;
    }
    std::memcpy(to + last, from + last, 16);
    return size;
}
#endif

// Copies `text` to `to` up to the first byte that must be escaped and answers how many bytes that is. Most
// text needs no escape at all, so it is tested and copied a word at a time, its last bytes as a word that
// overlaps the one before, and only a word holding an escape goes byte by byte. `to` must have room for
// the whole text.
[[gnu::always_inline]] inline std::size_t copy_plain(char* to, std::string_view text)
{
    const char* const from = text.data();
    const std::size_t size = text.size();
#if defined(__SSE2__)
    if (size >= 16)
        return copy_plain_blocks(to, from, size);
#endif
    if (size >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            const std::uint64_t word = load8(from + i);
            if (!word_needs_escape(word)) {
                std::memcpy(to + i, &word, sizeof word);
            } else if (const std::size_t copied = copy_bytes_plain(to + i, from + i, 8); copied < 8) {
                return i + copied;
            }
        }
        if (i == size)
            return size;
        const std::uint64_t last = load8(from + size - 8);
        if (word_needs_escape(last))
            return i + copy_bytes_plain(to + i, from + i, size - i);
        std::memcpy(to + size - 8, &last, sizeof last);
        return size;
    }
    if (size >= 4) {
        const std::uint32_t first = load4(from);
        const std::uint32_t last = load4(from + size - 4);
        if (word_needs_escape(first | std::uint64_t{last} << 32))
            return copy_bytes_plain(to, from, size);
        std::memcpy(to, &first, sizeof first);
        std::memcpy(to + size - 4, &last, sizeof last);
        return size;
    }
    return copy_bytes_plain(to, from, size);
}

// Makes room for up to `most` more bytes at the end of `out` and lets `fill` write them from the pointer it
// is given; `fill` answers where it stopped. The room is reserved ahead, which grows the string
// geometrically: GCC 12's resize_and_overwrite, when it has to grow the string itself, hands the operation
// the new capacity in place of the size asked for.
template <class Fill>
[[gnu::always_inline]] inline void append_at_most(std::string& out, std::size_t most, Fill&& fill)
{
    const std::size_t at = out.size();
    if (out.capacity() - at < most)
        out.reserve(at + most);
    out.resize_and_overwrite(at + most, [&](char* data, std::size_t) {
        return static_cast<std::size_t>(fill(data + at) - data);
    });
}

// `separator` (none when it is '\0') and then `word`, with a single growth of `out`.
template <std::size_t N>
[[gnu::always_inline]] inline void append_word(std::string& out, char separator, const char (&word)[N])
{
    append_at_most(out, N, [&](char* to) {
        *to = separator;
        to += separator != '\0';
        std::memcpy(to, word, N - 1);
        return to + N - 1;
    });
}

void append_escape(std::string& out, unsigned char c)
{
    static constexpr char HEX[] = "0123456789abcdef";
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
        const char code[] = {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 0xF]};
        out.append(code, sizeof code);
    }
    }
}

// The separator before_value answers, as the byte the appends take ('\0' for none).
char separator_of(std::string_view separator)
{
    return separator.empty() ? '\0' : separator.front();
}

// What follows the first byte of a string that must be escaped: the rest of the string, its closing quote
// and `after`, in runs between the escapes.
[[gnu::noinline]] void write_escaped_rest(std::string& out, std::string_view rest, std::string_view after)
{
    while (!rest.empty()) {
        append_escape(out, static_cast<unsigned char>(rest.front()));
        rest.remove_prefix(1);
        std::size_t plain = 0;
        append_at_most(out, rest.size(), [&](char* to) {
            plain = copy_plain(to, rest);
            return to + plain;
        });
        rest.remove_prefix(plain);
    }
    out.push_back('"');
    out += after;
}

// What `lead` writes (at most `lead_room` bytes; it answers where it stopped), the string form of `text` and
// `after`. Room is made for the whole as if nothing needed an escape, which is nearly always so.
template <std::size_t N, class Lead>
[[gnu::always_inline]] inline void write_string_led(std::string& out, std::size_t lead_room, Lead&& lead,
                                                    std::string_view text, const char (&after)[N])
{
    std::size_t plain = 0;
    append_at_most(out, lead_room + text.size() + N + 1, [&](char* to) {
        to = lead(to);
        *to++ = '"';
        plain = copy_plain(to, text);
        to += plain;
        if (plain < text.size())
            return to;
        *to++ = '"';
        std::memcpy(to, after, N - 1);
        return to + N - 1;
    });
    if (plain < text.size())
        write_escaped_rest(out, text.substr(plain), std::string_view(after, N - 1));
}

// `separator` (none when it is '\0'), the string form of `text` and `after`.
template <std::size_t N>
[[gnu::always_inline]] inline void write_string_between(std::string& out, char separator, std::string_view text,
                                                        const char (&after)[N])
{
    write_string_led(
        out, 1,
        [separator](char* to) {
            *to = separator;
            return to + (separator != '\0');
        },
        text, after);
}

// Room for the separator and a fixed key.
constexpr std::size_t KEY_LEAD_ROOM = 1 + Key::ROOM;

// Writes `separator` (none when it is '\0') and the key's compact form; the key's whole room is copied,
// which is one fixed-size copy, and what lies past its form is written over next or left past the end.
[[gnu::always_inline]] inline char* write_key_lead(char* to, char separator, const Key& key)
{
    *to = separator;
    to += separator != '\0';
    std::memcpy(to, key.compact(), Key::ROOM);
    return to + key.size();
}

} // namespace

void write_string(std::string& out, std::string_view text)
{
    write_string_between(out, '\0', text, "");
}

void write_double(std::string& out, double value)
{
    // A non-finite number has no JSON form; serde_json puts null in its place.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // A whole number below 2^53 (zoom levels, sizes) is its integer and ".0": every integer there is a double
    // of its own, so the shortest digits that read back are the integer's, and the layout below would give
    // the same text. -0 keeps its sign that way.
    constexpr double FIRST_INEXACT_INTEGER = 9007199254740992.0;
    if (value == std::trunc(value) && std::fabs(value) < FIRST_INEXACT_INTEGER && !(value == 0 && std::signbit(value))) {
        write_integer(out, static_cast<std::int64_t>(value));
        out += ".0";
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

std::string_view Writer::before_value()
{
    if (m_after_key) {
        m_after_key = false;
        return {};
    }
    if (m_stack.empty())
        return {};
    Frame& frame = m_stack.back();
    const bool first = frame.empty;
    frame.empty = false;
    if (m_style == Style::pretty) {
        if (!first)
            m_out.push_back(',');
        indent(m_out, m_base_level + static_cast<int>(m_stack.size()));
        return {};
    }
    return first ? std::string_view() : std::string_view(",");
}

void Writer::begin_object()
{
    append_word(m_out, separator_of(before_value()), "{");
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
    append_word(m_out, separator_of(before_value()), "[");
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
    const bool first = frame.empty;
    frame.empty = false;
    m_after_key = true;
    if (m_style == Style::pretty) {
        if (!first)
            m_out.push_back(',');
        indent(m_out, m_base_level + static_cast<int>(m_stack.size()));
        write_string_between(m_out, '\0', k, ": ");
        return;
    }
    write_string_between(m_out, first ? '\0' : ',', k, ":");
}

char Writer::before_key()
{
    Frame& frame = m_stack.back();
    const bool first = frame.empty;
    frame.empty = false;
    return first ? '\0' : ',';
}

void Writer::key(const Key& k)
{
    if (m_style == Style::pretty) {
        key(k.name());
        return;
    }
    const char separator = before_key();
    m_after_key = true;
    append_at_most(m_out, KEY_LEAD_ROOM, [&](char* to) { return write_key_lead(to, separator, k); });
}

void Writer::field(const Key& k, std::string_view s)
{
    if (m_style == Style::pretty) {
        key(k.name());
        string(s);
        return;
    }
    const char separator = before_key();
    write_string_led(
        m_out, KEY_LEAD_ROOM, [&](char* to) { return write_key_lead(to, separator, k); }, s, "");
}

void Writer::field(const Key& k, bool b)
{
    if (m_style == Style::pretty) {
        key(k.name());
        boolean(b);
        return;
    }
    const char separator = before_key();
    append_at_most(m_out, KEY_LEAD_ROOM + 5, [&](char* to) {
        to = write_key_lead(to, separator, k);
        std::memcpy(to, b ? "true" : "false", 5);
        return to + (b ? 4 : 5);
    });
}

void Writer::null()
{
    append_word(m_out, separator_of(before_value()), "null");
}

void Writer::boolean(bool b)
{
    const char separator = separator_of(before_value());
    if (b)
        append_word(m_out, separator, "true");
    else
        append_word(m_out, separator, "false");
}

void Writer::string(std::string_view s)
{
    write_string_between(m_out, separator_of(before_value()), s, "");
}

void Writer::number(std::int64_t n)
{
    m_out += before_value();
    write_integer(m_out, n);
}

void Writer::number(std::uint64_t n)
{
    m_out += before_value();
    write_integer(m_out, n);
}

void Writer::number(double d)
{
    m_out += before_value();
    write_double(m_out, d);
}

void Writer::value(const Value& v)
{
    m_out += before_value();
    write_value(m_out, v, m_style, m_base_level + static_cast<int>(m_stack.size()));
}

} // namespace ombrix::json
