#pragma once

// The JSON layer: a reader with the project's own rules on top of nlohmann-json's SAX interface, and
// byte-stable emitters for the texts whose form is fixed (state file, backups, answers to the chrome).

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::json {

// Objects keep their keys in byte order, which is also the order the emitters write them in.
using Value = nlohmann::json;

struct ReadError {
    // The reader's description, e.g. "trailing characters" or "recursion limit exceeded"; never contains
    // more than a short excerpt of the input.
    std::string description;
    std::size_t line = 0;   // 1-based; 0 when the error has no position
    std::size_t column = 0; // 1-based
    // "{description} at line {line} column {column}", or the description alone without a position.
    std::string message() const;
};

inline constexpr std::size_t MAX_DEPTH = 128;

// Reads one JSON text. Refused: a leading byte-order mark, nesting deeper than MAX_DEPTH, text after the
// value other than whitespace, numbers that overflow to infinity, invalid UTF-8. A key repeated within an
// object keeps its later value.
std::expected<Value, ReadError> parse(std::string_view text);
// Numbers keep the kind of their text: number_unsigned for a non-negative integer, number_integer for a
// negative one, number_float for one written with a fraction or exponent (1.0 and 3e0 included). An integer
// beyond the 64-bit range becomes the nearest double, and "-0" the double -0.0, as serde_json read them.
// Errors are worded as serde_json words them ("trailing characters", "EOF while parsing a list", ...),
// with the 1-based line and column of the offending byte; at the end of the text the column is that of
// the last byte (an empty text fails at line 1 column 0).

// One entry of an object, in text order, repeats kept.
struct Member {
    std::string key;
    Value value;
};

// Reads a text whose top level must be an object and gives its entries in text order, repeated keys
// included, so that a reader can refuse a repeat. Nested objects follow parse()'s rules. The same
// refusals as parse(), and a top-level value that is not an object.
// A top-level value of another kind fails with describe_unexpected(value, "a map") at its first byte.
std::expected<std::vector<Member>, ReadError> parse_object_members(std::string_view text);

// How a value is described in a reader's note, in the form "invalid type: string \"abc\", expected a
// boolean" (the excerpt of the value always behind a quotation mark or backquote, so that a cleaner can
// cut it off). `kind` is one of the words the readers use: "invalid type" or "invalid value".
std::string describe_unexpected(const Value& value, std::string_view expected, std::string_view kind = "invalid type");

// ---- Emitting ----

enum class Style { compact, pretty };

// Appends the JSON string form of `text`: quotation mark and backslash escaped, \b \f \n \r \t, other
// control characters as \u00xx (lower-case hex), everything else as it is (UTF-8, slash unescaped).
void write_string(std::string& out, std::string_view text);

// Shortest text that reads back to the same double; whole values keep ".0" (3.0), large and small ones
// use an exponent ("1e20", "1.5e-7"). The value must be finite.
// A non-finite value, which has no JSON form, is written as null.
void write_double(std::string& out, double value);

// A whole value in normal form: object keys ascending, integers as integers, doubles as write_double.
// Pretty style indents by two spaces per level starting at `level`.
void write_value(std::string& out, const Value& value, Style style, int level = 0);
std::string to_text(const Value& value, Style style = Style::compact);

// An object key fixed when the program is built, held with its compact form `"name":` so that writing it is
// one copy, with no escape scan. Made by the literal "name"_key; a name that would need an escape, or
// longer than MOST_NAME bytes, does not compile.
class Key {
public:
    static constexpr std::size_t ROOM = 32;
    static constexpr std::size_t MOST_NAME = ROOM - 3;

    consteval Key(const char* name, std::size_t size)
    {
        if (size > MOST_NAME)
            throw "a key of more than MOST_NAME bytes";
        m_text[0] = '"';
        for (std::size_t i = 0; i < size; ++i) {
            const auto c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c == '"' || c == '\\')
                throw "a key that needs an escape";
            m_text[i + 1] = name[i];
        }
        m_text[size + 1] = '"';
        m_text[size + 2] = ':';
        m_size = static_cast<std::uint8_t>(size + 3);
    }

    constexpr std::string_view name() const { return {m_text.data() + 1, m_size - 3u}; }
    // `"name":`, the first `size()` bytes of ROOM readable ones.
    constexpr const char* compact() const { return m_text.data(); }
    constexpr std::size_t size() const { return m_size; }

private:
    std::array<char, ROOM> m_text{};
    std::uint8_t m_size = 0;
};

inline namespace key_literals {
consteval Key operator""_key(const char* name, std::size_t size)
{
    return Key(name, size);
}
} // namespace key_literals

// Streaming writer for records whose key order is fixed by a file format. It places separators, newlines
// and indentation itself; the caller only names keys and values in order.
class Writer {
public:
    Writer(std::string& out, Style style, int level = 0);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();

    // Starts an entry of the current object; the value follows with one of the calls below.
    void key(std::string_view k);
    void key(const Key& k);

    void null();
    void boolean(bool b);
    void string(std::string_view s);
    void number(std::int64_t n);
    void number(std::uint64_t n);
    void number(double d);
    void value(const Value& v);

    // Entry shorthands.
    void field(std::string_view k, std::string_view s) { key(k); string(s); }
    void field(std::string_view k, const char* s) { key(k); string(s); }
    void field(std::string_view k, bool b) { key(k); boolean(b); }
    void field(std::string_view k, std::int64_t n) { key(k); number(n); }
    void field(std::string_view k, std::uint64_t n) { key(k); number(n); }
    void field(std::string_view k, std::uint32_t n) { key(k); number(std::uint64_t{n}); }
    void field(std::string_view k, int n) { key(k); number(std::int64_t{n}); }
    void field(std::string_view k, double d) { key(k); number(d); }

    // The same with a fixed key; in the compact style a string or a boolean goes out in one append with
    // its key.
    void field(const Key& k, std::string_view s);
    void field(const Key& k, const char* s) { field(k, std::string_view(s)); }
    void field(const Key& k, bool b);
    void field(const Key& k, std::int64_t n) { key(k); number(n); }
    void field(const Key& k, std::uint64_t n) { key(k); number(n); }
    void field(const Key& k, std::uint32_t n) { key(k); number(std::uint64_t{n}); }
    void field(const Key& k, int n) { key(k); number(std::int64_t{n}); }
    void field(const Key& k, double d) { key(k); number(d); }

    std::string& out() { return m_out; }

private:
    // Places the separator and indentation due before a value. In the compact style the separator is
    // answered instead of written, so that it goes out in one append with the value.
    std::string_view before_value();
    // Enters a fixed key into the current object and answers the separator due before it ('\0' for none).
    char before_key();

    struct Frame {
        bool is_object = false;
        bool empty = true;
    };
    std::string& m_out;
    Style m_style;
    int m_base_level;
    std::vector<Frame> m_stack;
    bool m_after_key = false;
};

} // namespace ombrix::json
