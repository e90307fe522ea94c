#include "base/json.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

// Reading: nlohmann's SAX parser builds the values and decides whether the text is good. When it is not,
// the fault is located and worded again by a small walk over the text (FaultFinder), because nlohmann
// neither tells where the failing token began nor words its errors as serde_json does, and the notes and
// the start-up log keep serde_json's wording ("trailing characters", "EOF while parsing a list", ...).
// The walk runs only after a failure, over a prefix that nlohmann has already accepted.

namespace ombrix::json {

std::string ReadError::message() const
{
    if (line == 0)
        return description;
    return description + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// What nlohmann's lexer found wrong inside a string. Its wording is read for this alone.
enum class StringFault { unknown, control, utf8, escape, lead_surrogate, trail_surrogate, unclosed };

StringFault string_fault_from(std::string_view what)
{
    if (what.find("control character") != std::string_view::npos)
        return StringFault::control;
    if (what.find("ill-formed UTF-8") != std::string_view::npos)
        return StringFault::utf8;
    if (what.find("surrogate U+D800..U+DBFF") != std::string_view::npos)
        return StringFault::lead_surrogate;
    if (what.find("surrogate U+DC00..U+DFFF") != std::string_view::npos)
        return StringFault::trail_surrogate;
    if (what.find("after backslash") != std::string_view::npos || what.find("4 hex digits") != std::string_view::npos)
        return StringFault::escape;
    if (what.find("missing closing quote") != std::string_view::npos)
        return StringFault::unclosed;
    return StringFault::unknown;
}

// nlohmann's report of a failure: the byte it stopped at (text.size() for the end) and what it saw.
struct ParserFault {
    std::size_t offset = std::string_view::npos;
    bool number_overflow = false;
    StringFault string_fault = StringFault::unknown;
};

struct Located {
    std::string description;
    std::size_t offset; // text.size() for the end of the text
};

ReadError at(std::string_view text, Located where)
{
    const std::size_t offset = std::min(where.offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t last_newline = before.rfind('\n');
    const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
    ReadError error;
    error.description = std::move(where.description);
    error.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    // A byte is named by its own 1-based column; the end of the text by the column of the last byte, as
    // serde_json does (so an empty text is at line 1 column 0).
    error.column = offset - line_start + (offset < text.size() ? 1 : 0);
    return error;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Walks the text token by token with the grammar's expectations, and gives the first fault: a token that
// does not fit where it stands, a malformed token, nesting deeper than MAX_DEPTH, the end of the text
// where more was needed, or text after the value. Faults inside strings and number overflow are not
// checked here but taken from the parser's report, which is then known to fall inside that token.
class FaultFinder {
public:
    FaultFinder(std::string_view text, ParserFault fault) : m_text(text), m_fault(fault) {}

    Located find()
    {
        const std::size_t n = m_text.size();
        std::size_t i = 0;
        for (;;) {
            while (i < n && is_space(m_text[i]))
                ++i;
            if (i == n)
                return {end_description(), n};
            const std::size_t start = i;
            const char c = m_text[i];
            switch (m_expect) {
            case Expect::done:
                return {"trailing characters", start};
            case Expect::colon:
                if (c != ':')
                    return {"expected `:`", start};
                ++i;
                m_expect = Expect::member_value;
                continue;
            case Expect::comma_or_close: {
                const bool in_list = m_open.back() == '[';
                if (c == ',') {
                    ++i;
                    m_expect = in_list ? Expect::next_element : Expect::next_key;
                    continue;
                }
                if (c == (in_list ? ']' : '}')) {
                    ++i;
                    close();
                    continue;
                }
                return {in_list ? "expected `,` or `]`" : "expected `,` or `}`", start};
            }
            case Expect::first_key:
            case Expect::next_key:
                if (c == '}') {
                    if (m_expect == Expect::next_key)
                        return {"trailing comma", start};
                    ++i;
                    close();
                    continue;
                }
                if (c != '"')
                    return {"key must be a string", start};
                if (auto fault = skip_string(start, i))
                    return *fault;
                m_expect = Expect::colon;
                continue;
            case Expect::root_value:
            case Expect::member_value:
            case Expect::first_element:
            case Expect::next_element:
                if (c == ']' && m_expect == Expect::first_element) {
                    ++i;
                    close();
                    continue;
                }
                if (c == ']' && m_expect == Expect::next_element)
                    return {"trailing comma", start};
                if (c == '[' || c == '{') {
                    if (m_open.size() == MAX_DEPTH)
                        return {"recursion limit exceeded", start};
                    m_open.push_back(c);
                    ++i;
                    m_expect = c == '[' ? Expect::first_element : Expect::first_key;
                    continue;
                }
                if (auto fault = skip_scalar(start, i))
                    return *fault;
                m_expect = m_open.empty() ? Expect::done : Expect::comma_or_close;
                continue;
            }
        }
    }

private:
    enum class Expect { root_value, member_value, first_element, next_element, first_key, next_key, colon, comma_or_close, done };

    void close()
    {
        m_open.pop_back();
        m_expect = m_open.empty() ? Expect::done : Expect::comma_or_close;
    }

    std::string end_description() const
    {
        switch (m_expect) {
        case Expect::first_element:
            return "EOF while parsing a list";
        case Expect::first_key:
        case Expect::colon:
            return "EOF while parsing an object";
        case Expect::comma_or_close:
            return m_open.back() == '[' ? "EOF while parsing a list" : "EOF while parsing an object";
        case Expect::done:
            // Only reached when the parser refused something the walk accepts; keep a true statement.
            return "expected value";
        default:
            return "EOF while parsing a value";
        }
    }

    std::optional<Located> skip_scalar(std::size_t start, std::size_t& i)
    {
        const char c = m_text[start];
        if (c == '"')
            return skip_string(start, i);
        if (c == '-' || is_digit(c))
            return skip_number(start, i);
        if (c == 't' || c == 'f' || c == 'n')
            return skip_literal(start, i);
        return Located{"expected value", start};
    }

    bool fault_within(std::size_t begin, std::size_t end) const
    {
        return m_fault.offset != std::string_view::npos && m_fault.offset >= begin && m_fault.offset <= end;
    }

    std::optional<Located> skip_string(std::size_t start, std::size_t& i)
    {
        const std::size_t n = m_text.size();
        std::size_t p = start + 1;
        while (p < n && m_text[p] != '"')
            p += m_text[p] == '\\' ? 2 : 1;
        const std::size_t end = std::min(p, n);
        if (fault_within(start, end) && !m_fault.number_overflow)
            return string_fault(m_fault.offset);
        if (end == n)
            return Located{"EOF while parsing a string", n};
        i = end + 1;
        return std::nullopt;
    }

    Located string_fault(std::size_t offset) const
    {
        const std::size_t n = m_text.size();
        if (m_fault.string_fault == StringFault::control)
            return {"control character (\\u0000-\\u001F) found while parsing a string", offset};
        if (offset >= n || m_fault.string_fault == StringFault::unclosed)
            return {"EOF while parsing a string", n};
        switch (m_fault.string_fault) {
        case StringFault::utf8:
            return {"invalid unicode code point", offset};
        case StringFault::escape:
            return {"invalid escape", offset};
        case StringFault::lead_surrogate:
            // Followed by a second escape that is not a trailing surrogate, or by no escape at all.
            if (offset >= 5 && m_text.substr(offset - 5, 2) == "\\u")
                return {"lone leading surrogate in hex escape", offset};
            return {"unexpected end of hex escape", offset};
        case StringFault::trail_surrogate:
            return {"lone leading surrogate in hex escape", offset};
        default:
            return {"invalid unicode code point", offset};
        }
    }

    std::optional<Located> skip_number(std::size_t start, std::size_t& i)
    {
        const std::size_t n = m_text.size();
        std::size_t p = start;
        auto need_digit = [&]() -> std::optional<Located> {
            if (p == n)
                return Located{"EOF while parsing a value", n};
            if (!is_digit(m_text[p]))
                return Located{"invalid number", p};
            while (p < n && is_digit(m_text[p]))
                ++p;
            return std::nullopt;
        };
        if (m_text[p] == '-')
            ++p;
        if (p < n && m_text[p] == '0') {
            ++p;
            if (p < n && is_digit(m_text[p]))
                return Located{"invalid number", p};
        } else if (auto fault = need_digit()) {
            return fault;
        }
        if (p < n && m_text[p] == '.') {
            ++p;
            if (auto fault = need_digit())
                return fault;
        }
        if (p < n && (m_text[p] == 'e' || m_text[p] == 'E')) {
            ++p;
            if (p < n && (m_text[p] == '+' || m_text[p] == '-'))
                ++p;
            if (auto fault = need_digit())
                return fault;
        }
        if (m_fault.number_overflow && fault_within(start, p))
            return Located{"number out of range", m_fault.offset};
        i = p;
        return std::nullopt;
    }

    std::optional<Located> skip_literal(std::size_t start, std::size_t& i)
    {
        const char c = m_text[start];
        const std::string_view literal = c == 't' ? "true" : c == 'f' ? "false" : "null";
        for (std::size_t k = 1; k < literal.size(); ++k) {
            if (start + k >= m_text.size())
                return Located{"EOF while parsing a value", m_text.size()};
            if (m_text[start + k] != literal[k])
                return Located{"expected ident", start + k};
        }
        i = start + literal.size();
        return std::nullopt;
    }

    std::string_view m_text;
    ParserFault m_fault;
    std::vector<char> m_open;
    Expect m_expect = Expect::root_value;
};

// Builds Values from nlohmann's SAX events. Containers are created in place (an array grows at its back,
// an object entry is made when its key arrives), so a pointer to every open container stays valid until
// it closes. In members mode the top-level object is not built: its entries are kept in text order.
class Builder {
public:
    explicit Builder(bool members) : m_members_mode(members) {}

    bool null() { return put(Value(nullptr)); }
    bool boolean(bool b) { return put(Value(b)); }
    bool number_integer(std::int64_t n)
    {
        // Only "-0" reaches here as zero: it stays the double -0.0, as serde_json reads it, so that it is
        // written back as -0.0 and never passes for a count.
        if (n == 0)
            return put(Value(-0.0));
        return put(Value(n));
    }
    bool number_unsigned(std::uint64_t n) { return put(Value(n)); }
    bool number_float(double d, const std::string&) { return put(Value(d)); }
    bool string(std::string& s) { return put(Value(std::move(s))); }
    bool binary(Value::binary_t& b) { return put(Value::binary(std::move(b))); }

    bool start_object(std::size_t) { return open(Value::value_t::object); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value::value_t::array); }
    bool end_array() { return close(); }

    bool key(std::string& k)
    {
        Value* object = m_stack.back();
        if (object == nullptr) {
            m_members.push_back(Member{std::move(k), Value()});
            m_slot = &m_members.back().value;
        } else {
            // An existing entry is reused, so a repeated key ends with its later value.
            m_slot = &(*object)[std::move(k)];
        }
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const Value::exception& ex)
    {
        m_stop = Stop::syntax;
        // nlohmann counts the byte it stopped at (or the end) as read.
        m_fault.offset = position == 0 ? 0 : position - 1;
        m_fault.number_overflow = ex.id == 406;
        m_fault.string_fault = string_fault_from(ex.what());
        return false;
    }

    enum class Stop { none, syntax, depth, not_object };
    Stop m_stop = Stop::none;
    ParserFault m_fault;
    Value m_root;
    std::vector<Member> m_members;

private:
    bool refuse_top_level(Value v)
    {
        m_stop = Stop::not_object;
        m_root = std::move(v);
        return false;
    }

    bool put(Value v)
    {
        if (m_stack.empty()) {
            if (m_members_mode)
                return refuse_top_level(std::move(v));
            m_root = std::move(v);
            return true;
        }
        Value* top = m_stack.back();
        if (top != nullptr && top->is_array())
            top->get_ref<Value::array_t&>().push_back(std::move(v));
        else
            *m_slot = std::move(v);
        return true;
    }

    bool open(Value::value_t type)
    {
        if (m_stack.size() == MAX_DEPTH) {
            m_stop = Stop::depth;
            return false;
        }
        if (m_stack.empty()) {
            if (m_members_mode) {
                if (type != Value::value_t::object)
                    return refuse_top_level(Value(type));
                m_stack.push_back(nullptr);
                return true;
            }
            m_root = Value(type);
            m_stack.push_back(&m_root);
            return true;
        }
        Value* top = m_stack.back();
        Value* child;
        if (top != nullptr && top->is_array()) {
            auto& array = top->get_ref<Value::array_t&>();
            array.emplace_back(type);
            child = &array.back();
        } else {
            *m_slot = Value(type);
            child = m_slot;
        }
        m_stack.push_back(child);
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    bool m_members_mode;
    std::vector<Value*> m_stack; // open containers; nullptr stands for the top level in members mode
    Value* m_slot = nullptr;     // the object entry whose value comes next
};

std::size_t first_non_space(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && is_space(text[i]))
        ++i;
    return i;
}

// Runs the parser; on success gives nothing, else the located fault.
std::optional<ReadError> run(std::string_view text, Builder& builder)
{
    // nlohmann would skip a byte-order mark without a word; serde_json refuses it, and so do we.
    if (text.starts_with("\xEF\xBB\xBF"))
        return at(text, {"expected value", 0});
    bool ok = false;
    try {
        ok = Value::sax_parse(text.data(), text.data() + text.size(), &builder);
    } catch (const Value::exception&) {
        builder.m_stop = Builder::Stop::syntax;
        builder.m_fault.offset = std::string_view::npos;
    }
    if (ok) {
        // nlohmann takes a NUL byte for the end of the input; anything from there on is more text.
        if (std::memchr(text.data(), '\0', text.size()) == nullptr)
            return std::nullopt;
        return at(text, FaultFinder(text, ParserFault{}).find());
    }
    switch (builder.m_stop) {
    case Builder::Stop::not_object:
        return at(text, {describe_unexpected(builder.m_root, "a map"), first_non_space(text)});
    case Builder::Stop::syntax:
        return at(text, FaultFinder(text, builder.m_fault).find());
    default:
        return at(text, FaultFinder(text, ParserFault{}).find());
    }
}

} // namespace

std::expected<Value, ReadError> parse(std::string_view text)
{
    Builder builder(false);
    if (auto error = run(text, builder))
        return std::unexpected(std::move(*error));
    return std::move(builder.m_root);
}

std::expected<std::vector<Member>, ReadError> parse_object_members(std::string_view text)
{
    Builder builder(true);
    if (auto error = run(text, builder))
        return std::unexpected(std::move(*error));
    return std::move(builder.m_members);
}

} // namespace ombrix::json
