/*
 * Scans a script token by token, without parsing it, to tell whether its brackets pair up and
 * nothing runs past its end. The entry point builds a Reader, whose read() calls step() until the
 * text is used up or a step returns a fault phrase; an empty phrase means go on. step() picks a
 * scanner by the next character, and the scanner moves the shared position and, unless it skipped
 * space or a comment, calls token(). That call records what a following "/" would mean, which
 * step() consults on meeting one. Open brackets wait on a stack, where a template substitution has
 * its own mark.
 */
#include "base/script_whole.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ombrix {
namespace {

// What the token before a "/" makes of it.
enum class Before {
    Operand,   // an expression may start here: "/" opens a regular expression
    Value,     // an expression just ended: "/" divides
    Ambiguous, // the grammar, not the tokens, decides: refused
};

// The length is at least 1 even for a malformed byte, so a loop that advances by it always ends.
struct CodePoint {
    char32_t value;
    std::size_t length;
};

// Malformed UTF-8 reads as one byte of an identifier: the browser would stop at it with a syntax error,
// which runs nothing.
CodePoint decode(std::string_view s, std::size_t i)
{
    // Needs i < s.size(): the first byte is read without a check, so callers test the position
    // first.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80)
        return {b, 1};
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > s.size())
        return {0xFFFD, 1};
    // The mask drops the length bits of the first byte. For E2 80 A8 the length is 3, the mask
    // 0x0F and the start value 2; the two following bytes make it 0x80, then 0x2028, a line
    // separator.
    char32_t value = b & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0xFFFD, 1};
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // An overlong form would read as a plain character the browser never sees there.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example C0 AF gives 0x2F, a "/", but two bytes must reach at least 0x80, so it reads as
    // 0xFFFD instead.
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {0xFFFD, 1};
    return {value, length};
}

// Line comments and regular expressions end at all four. string() has its own test for the first
// two only, since a string may hold U+2028 and U+2029 as they are.
bool is_line_terminator(char32_t c)
{
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

bool is_space(char32_t c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == 0xA0 || c == 0xFEFF || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_ascii_word(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The backslash is let in so that word() can check the escape it starts, and "#" for private names
// such as "this.#x". Other characters from 0x80 up count too, which is how the 0xFFFD of a
// malformed byte lands in a name.
bool is_word(char32_t c)
{
    return is_ascii_word(c) || c == '\\' || c == '#' || (c >= 0x80 && !is_space(c) && !is_line_terminator(c));
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Words after which an expression starts, so a "/" opens a regular expression. Each is reserved: it can
// only be this keyword unless it follows a ".".
bool opens_operand(std::string_view word)
{
    static constexpr std::array<std::string_view, 12> words = {
        "return", "typeof", "instanceof", "in", "new", "delete", "void", "throw", "case", "do", "else", "extends",
    };
    for (auto w : words)
        if (w == word)
            return true;
    return false;
}

// Words that are keywords in some functions and names in others.
bool depends_on_context(std::string_view word)
{
    return word == "yield" || word == "await" || word == "of";
}

// Statements whose parenthesis is followed by a statement, where a "/" opens a regular expression.
bool heads_statement(std::string_view word)
{
    return word == "if" || word == "while" || word == "for" || word == "with";
}

// Good for one read(), as the position and the stack are not reset. It keeps a view, so the script
// must outlive it.
class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}

    std::expected<void, std::string> read()
    {
        while (i_ < s_.size()) {
            std::size_t from = i_;
            if (auto fault = step(); !fault.empty())
                return std::unexpected(fault);
            // Every step takes at least one byte; one that took none would never end.
            if (i_ == from)
                return std::unexpected("a character a script can't hold");
        }
        // The innermost open bracket picks the phrase: "`abc ${x" ends with "`" on top. Template
        // text that runs out has already been refused by template_part().
        if (!open_.empty())
            return std::unexpected(open_.back() == '`' ? "an unclosed template" : "a bracket left open");
        return {};
    }

private:
    // The brackets open now: "(", "[", "{", "K" for a statement's parenthesis, "`" for a template's "${".
    std::string_view s_;
    std::size_t i_ = 0;
    std::vector<char> open_;
    Before before_ = Before::Operand;
    // True while the line so far holds only space and comments, at the very start too. "-->" opens
    // a comment only then; in "i-->0" the "i" has cleared it, so "--" and ">" are operators.
    bool line_start_ = true;
    // The last two tokens when they were words ("" otherwise), and whether the last followed a ".".
    std::string word_, word_before_;
    bool word_after_dot_ = false;
    bool after_dot_ = false;

    // Reads past the end as '\0', which matches nothing looked for here, so looking ahead needs no
    // bounds check.
    char at(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

    // Each token shifts the word history, even one that is no word. In "if (a)(b)" the second "("
    // therefore finds word_ empty and is not taken for the parenthesis of the "if".
    void token(Before before, std::string_view word = {})
    {
        word_before_ = word_;
        word_ = std::string(word);
        // Must come before after_dot_ is cleared: in "a.if(" the "." set it, and here it marks
        // "if" as a property name.
        word_after_dot_ = !word.empty() && after_dot_;
        after_dot_ = false;
        before_ = before;
        line_start_ = false;
    }

    void skip_line_comment()
    {
        // Stops in front of the line terminator, so that step() sees it and sets line_start_.
        while (i_ < s_.size()) {
            auto cp = decode(s_, i_);
            if (is_line_terminator(cp.value))
                return;
            i_ += cp.length;
        }
    }

    // The order of the tests matters: comments come before a plain "/", and numbers before words
    // and punctuators, since digits are word characters too and ".5" starts with a ".".
    std::string step()
    {
        auto cp = decode(s_, i_);
        char32_t c = cp.value;
        if (is_line_terminator(c)) {
            line_start_ = true;
            i_ += cp.length;
            return {};
        }
        if (is_space(c)) {
            i_ += cp.length;
            return {};
        }
        if (c == '/' && at(i_ + 1) == '/') {
            skip_line_comment();
            return {};
        }
        if (c == '/' && at(i_ + 1) == '*')
            return block_comment();
        // Comments that classic scripts still take from HTML pages.
        if (s_.substr(i_, 4) == "<!--" || (line_start_ && s_.substr(i_, 3) == "-->")) {
            skip_line_comment();
            return {};
        }
        if (c == '/') {
            if (before_ == Before::Ambiguous)
                return "a \"/\" that could divide or start a regular expression";
            if (before_ == Before::Operand)
                return regular_expression();
            ++i_;
            if (at(i_) == '=')
                ++i_;
            // After a division an operand is due, so in "a / /}/" the second "/" opens a regular
            // expression.
            token(Before::Operand);
            return {};
        }
        if (c == '\'' || c == '"')
            return string(static_cast<char>(c));
        if (c == '`') {
            ++i_;
            return template_part();
        }
        // The test against 0x80 must come before the cast, which would cut U+0131 down to 0x31,
        // the digit "1".
        if (c < 0x80 && (is_digit(static_cast<char>(c)) || (c == '.' && is_digit(at(i_ + 1))))) {
            // Takes "0x1F", "1e3" and "10n" whole. "1e-3" splits into "1e", "-" and "3", which
            // still ends as a value.
            while (i_ < s_.size() && (is_ascii_word(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
                ++i_;
            token(Before::Value);
            return {};
        }
        if (is_word(c))
            return word();
        return punctuator(static_cast<char>(c));
    }

    std::string block_comment()
    {
        std::size_t end = s_.find("*/", i_ + 2);
        if (end == std::string_view::npos)
            return "an unclosed comment";
        // A line break inside the comment counts as a new line, so a "-->" right after the comment
        // opens another one.
        for (std::size_t k = i_ + 2; k < end;) {
            auto cp = decode(s_, k);
            if (is_line_terminator(cp.value))
                line_start_ = true;
            k += cp.length;
        }
        i_ = end + 2;
        return {};
    }

    std::string regular_expression()
    {
        ++i_;
        // Inside "[...]" a "/" is plain text. In "/[/}]/" the second "/" is skipped and the third
        // ends the expression.
        bool in_class = false;
        while (true) {
            if (i_ >= s_.size())
                return "an unclosed regular expression";
            auto cp = decode(s_, i_);
            if (is_line_terminator(cp.value))
                return "an unclosed regular expression";
            if (cp.value == '\\') {
                ++i_;
                if (i_ >= s_.size() || is_line_terminator(decode(s_, i_).value))
                    return "an unclosed regular expression";
                i_ += decode(s_, i_).length;
                continue;
            }
            i_ += cp.length;
            if (cp.value == '[')
                in_class = true;
            else if (cp.value == ']')
                in_class = false;
            else if (cp.value == '/' && !in_class)
                break;
        }
        // Takes the flags along, or they would count as a word of their own.
        while (i_ < s_.size() && is_word(decode(s_, i_).value))
            i_ += decode(s_, i_).length;
        token(Before::Value);
        return {};
    }

    std::string string(char quote)
    {
        ++i_;
        // Going byte by byte is enough: the bytes of a longer UTF-8 character are all 0x80 or
        // more, so none looks like a quote, a backslash or a line break.
        while (true) {
            if (i_ >= s_.size())
                return "an unclosed string";
            char c = s_[i_];
            if (c == quote) {
                ++i_;
                break;
            }
            if (c == '\n' || c == '\r')
                return "an unclosed string";
            if (c == '\\') {
                // An escaped line break continues the string; "\r\n" is one.
                if (at(i_ + 1) == '\r' && at(i_ + 2) == '\n')
                    i_ += 3;
                else if (i_ + 1 < s_.size())
                    i_ += 1 + decode(s_, i_ + 1).length;
                else
                    return "an unclosed string";
                continue;
            }
            ++i_;
        }
        token(Before::Value);
        return {};
    }

    // Reads a template from just after its "`" or a "}" that ends one of its substitutions.
    std::string template_part()
    {
        // Ends at the closing "`" or at a "${". After a "${" the substitution is read as ordinary
        // tokens by later steps, until punctuator() meets a "}" with "`" on top of the stack and
        // comes back here. In "`${ {x: 1} }`" the first "}" pops the "{", and the second resumes
        // the text.
        while (true) {
            if (i_ >= s_.size())
                return "an unclosed template";
            char c = s_[i_];
            if (c == '\\') {
                if (i_ + 1 >= s_.size())
                    return "an unclosed template";
                i_ += 1 + decode(s_, i_ + 1).length;
                continue;
            }
            if (c == '`') {
                ++i_;
                token(Before::Value);
                return {};
            }
            if (c == '$' && at(i_ + 1) == '{') {
                i_ += 2;
                open_.push_back('`');
                token(Before::Operand);
                return {};
            }
            ++i_;
        }
    }

    // The length of the "\u" escape at `k`, or 0 when there is none.
    std::size_t unicode_escape(std::size_t k) const
    {
        auto hex = [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
        if (at(k + 1) != 'u')
            return 0;
        if (at(k + 2) == '{') {
            std::size_t end = k + 3;
            while (hex(at(end)))
                ++end;
            return end > k + 3 && at(end) == '}' ? end + 1 - k : 0;
        }
        for (std::size_t d = 2; d < 6; ++d)
            if (!hex(at(k + d)))
                return 0;
        return 6;
    }

    std::string word()
    {
        std::size_t start = i_;
        while (i_ < s_.size()) {
            auto cp = decode(s_, i_);
            if (!is_word(cp.value))
                break;
            if (cp.value == '\\') {
                // A name may hold "\uXXXX" or "\u{…}" (whose braces are no brackets); any other backslash
                // is an error the browser stops at.
                if (auto length = unicode_escape(i_); length > 0) {
                    i_ += length;
                    continue;
                }
                return "a backslash that escapes nothing";
            }
            i_ += cp.length;
        }
        // The text keeps its escapes as written, so a name spelled with one doesn't match a
        // keyword.
        std::string_view text = s_.substr(start, i_ - start);
        Before before = Before::Value;
        // After a "." even "return" is a property name, so in "a.return / 3" the "/" divides.
        if (!after_dot_) {
            if (opens_operand(text))
                before = Before::Operand;
            else if (depends_on_context(text))
                before = Before::Ambiguous;
        }
        token(before, text);
        return {};
    }

    // Only checks and pops; the caller then moves past the bracket and records the token.
    std::string close(char opener)
    {
        if (open_.empty())
            return "a bracket that closes one it never opened";
        char top = open_.back();
        bool matches = top == opener || (opener == '(' && top == 'K');
        if (!matches)
            return "brackets closed in the wrong order";
        open_.pop_back();
        return {};
    }

    std::string punctuator(char c)
    {
        switch (c) {
        case '(': {
            // A statement's parenthesis is marked "K", because after its ")" a "/" opens a regular
            // expression, while after a call's it divides. "for await (" is known by its last two
            // words.
            bool statement = (heads_statement(word_) && !word_after_dot_) ||
                             (word_ == "await" && !word_after_dot_ && word_before_ == "for");
            open_.push_back(statement ? 'K' : '(');
            ++i_;
            token(Before::Operand);
            return {};
        }
        case '[':
        case '{':
            open_.push_back(c);
            ++i_;
            token(Before::Operand);
            return {};
        case ')': {
            // Must be read before close() pops the mark.
            bool statement = !open_.empty() && open_.back() == 'K';
            if (auto fault = close('('); !fault.empty())
                return fault;
            ++i_;
            token(statement ? Before::Operand : Before::Value);
            return {};
        }
        case ']':
            if (auto fault = close('['); !fault.empty())
                return fault;
            ++i_;
            token(Before::Value);
            return {};
        case '}':
            if (!open_.empty() && open_.back() == '`') {
                open_.pop_back();
                ++i_;
                return template_part();
            }
            if (auto fault = close('{'); !fault.empty())
                return fault;
            ++i_;
            // A block or an object literal: only the grammar tells.
            token(Before::Ambiguous);
            return {};
        case '+':
        case '-':
            // In "a++ / 2" the "/" divides, in "++/x/.lastIndex" it opens a regular expression.
            if (at(i_ + 1) == c) {
                i_ += 2;
                token(Before::Ambiguous);
                return {};
            }
            ++i_;
            token(Before::Operand);
            return {};
        case '.':
            // Unlike a single ".", this leaves after_dot_ unset: in "...typeof /}/" the word is
            // still the keyword.
            if (s_.substr(i_, 3) == "...") {
                i_ += 3;
                token(Before::Operand);
                return {};
            }
            ++i_;
            token(Before::Operand);
            // Set after token(), which clears it.
            after_dot_ = true;
            return {};
        case '?':
            // In "a ?.5 : 1" the "?" stands alone and ".5" is a number.
            if (at(i_ + 1) == '.' && !is_digit(at(i_ + 2))) {
                i_ += 2;
                token(Before::Operand);
                after_dot_ = true;
                return {};
            }
            ++i_;
            token(Before::Operand);
            return {};
        default:
            // Longer operators are taken a byte at a time: "=>" makes two tokens, and both leave
            // an operand due.
            ++i_;
            token(Before::Operand);
            return {};
        }
    }
};

} // namespace

std::expected<void, std::string> check_script_whole(std::string_view script)
{
    return Reader(script).read();
}

} // namespace ombrix
