/*
 * Finds a one-time code in a notification's title and body, and masks a code in a text. The text
 * is decoded into characters and a lower-cased copy of equal length, so a position means the same
 * in both. Keywords are searched in the lower copy; without one there is no result. Digit runs are
 * then grouped, judged by their shape and surroundings, and the accepted one nearest to a keyword
 * wins.
 */
#include "bridge/one_time_code.h"

#include "base/utf8.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace ombrix {

namespace {

using Chars = std::vector<char32_t>;

// Entries must be lower case, since they are compared with the lowered text as they stand. Phrases
// match with exactly one space between the words.
constexpr std::array<std::u32string_view, 16> KEYWORDS = {
    U"code",      U"codes",         U"verification", U"verify",        U"otp",    U"2fa",
    U"passcode",  U"one-time",      U"one time",     U"pin",           U"security code",
    U"login code", U"sign-in code", U"c\u00f3digo",  U"best\u00e4tigungscode", U"kod",
};

// "zip code" and "source code" name something else; so does a "code review".
constexpr std::array<std::u32string_view, 5> NOT_CODE_BEFORE = {U"source ", U"zip ", U"postal ", U"dress ",
                                                                 U"area "};
constexpr std::u32string_view NOT_CODE_AFTER = U" review";

// Each entry must end right where the number starts, hence the trailing spaces; the bare "ext"
// catches "ext1234". An entry must also begin at a word boundary.
constexpr std::array<std::u32string_view, 13> NOT_NUMBER_BEFORE = {
    U"pr ", U"issue ", U"order ", U"ticket ", U"invoice ", U"ext ", U"ext. ",
    U"ext", U"ending in ", U"no. ", U"number ", U"account ", U"call ",
};

bool is_ascii_digit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

bool is_letter_or_number(char32_t c)
{
    // ASCII is settled here without asking ICU.
    if (c < 0x80)
        return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || is_ascii_digit(c);
    auto ch = static_cast<UChar32>(c);
    return u_hasBinaryProperty(ch, UCHAR_ALPHABETIC) || u_getIntPropertyValue(ch, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The first character of the full lower-case mapping: one character for one, so positions stay shared.
char32_t lower_first(char32_t c)
{
    if (c < 0x80)
        return (c >= U'A' && c <= U'Z') ? c + 32 : c;
    // Two units hold any code point in UTF-16, as a surrogate pair where needed.
    UChar in[2];
    int32_t in_length = 0;
    UBool error = false;
    U16_APPEND(in, in_length, 2, static_cast<UChar32>(c), error);
    if (error)
        return c;
    UChar out[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t out_length = u_strToLower(out, 8, in, in_length, "", &status);
    if (U_FAILURE(status) || out_length <= 0)
        return c;
    // A mapping may yield several characters: U+0130 becomes "i" and a combining dot. Keeping just
    // the first preserves the one-to-one positions.
    UChar32 first = 0;
    int32_t at = 0;
    U16_NEXT(out, at, out_length, first);
    return static_cast<char32_t>(first);
}

// Indexes are signed and may lie outside the text, so callers can look at `s - 2` or `e + 1`
// without bounds checks. The zero they then get is neither a digit, a letter nor a sign.
class Text {
public:
    explicit Text(Chars chars) : m_chars(std::move(chars)) {}

    std::size_t size() const { return m_chars.size(); }
    // Zero outside the text.
    char32_t at(std::ptrdiff_t i) const
    {
        return i < 0 || static_cast<std::size_t>(i) >= m_chars.size() ? 0 : m_chars[static_cast<std::size_t>(i)];
    }
    bool inside(std::ptrdiff_t i) const { return i >= 0 && static_cast<std::size_t>(i) < m_chars.size(); }

    // Both ends of the text count as boundaries.
    bool is_word_boundary(std::ptrdiff_t i) const { return !inside(i) || !is_letter_or_number(at(i)); }

    bool starts_with_at(std::ptrdiff_t position, std::u32string_view word) const
    {
        if (position < 0 || static_cast<std::size_t>(position) + word.size() > m_chars.size())
            return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (m_chars[static_cast<std::size_t>(position) + k] != word[k])
                return false;
        return true;
    }

    // True when `word` ends exactly at `position` and starts a word of its own. In "zip code" the
    // "zip " before "code" counts; in "unzip code" it follows an "n" and does not.
    bool preceded_by(std::ptrdiff_t position, std::u32string_view word) const
    {
        auto start = position - static_cast<std::ptrdiff_t>(word.size());
        if (start < 0 || !starts_with_at(start, word))
            return false;
        return start == 0 || is_word_boundary(start - 1);
    }

private:
    Chars m_chars;
};

struct Span {
    std::ptrdiff_t start = 0;
    std::ptrdiff_t end = 0;
};

// Collects matches that are whole words, so "pin" is not found in "spinning". Overlapping hits are
// kept: "security code" gives one for the phrase and one for "code", which is harmless because
// just the nearest hit matters.
std::vector<Span> keyword_hits(const Text& lower)
{
    std::vector<Span> hits;
    auto n = static_cast<std::ptrdiff_t>(lower.size());
    for (std::ptrdiff_t p = 0; p < n; ++p) {
        if (p != 0 && !lower.is_word_boundary(p - 1))
            continue;
        for (auto keyword : KEYWORDS) {
            auto end = p + static_cast<std::ptrdiff_t>(keyword.size());
            if (!lower.starts_with_at(p, keyword) || !lower.is_word_boundary(end))
                continue;
            // The exclusions apply to the bare words alone; a phrase such as "login code" is
            // already specific.
            if (keyword == U"code" || keyword == U"codes") {
                bool other_meaning = lower.starts_with_at(end, NOT_CODE_AFTER);
                for (auto before : NOT_CODE_BEFORE)
                    other_meaning = other_meaning || lower.preceded_by(p, before);
                if (other_meaning)
                    continue;
            }
            hits.push_back({p, end});
        }
    }
    return hits;
}

// Also takes in "#" and "+", so "#1234" and a number with an international prefix are refused.
bool is_money_sign(char32_t c)
{
    return c == U'#' || c == U'$' || c == U'+' || c == U'\u00a3' || c == U'\u00a5' || c == U'\u20ac';
}

bool is_number_punctuation(char32_t c)
{
    return c == U',' || c == U'.' || c == U':';
}

struct Candidate {
    Span span;
    std::string code;
};

std::string ascii_of(const Text& text, std::ptrdiff_t from, std::ptrdiff_t to)
{
    std::string out;
    for (auto i = from; i < to; ++i)
        out.push_back(static_cast<char>(text.at(i)));
    return out;
}

// The code a digit run [s, e) made of `groups` stands for, or none when its surroundings or shape say it is
// something else.
std::optional<std::string> judge(const Text& text, const Text& lower, Span span, const std::vector<Span>& groups)
{
    auto [s, e] = span;
    // Checks on the surroundings come first and apply to both accepted shapes.
    if (text.inside(s - 1) && is_money_sign(text.at(s - 1)))
        return std::nullopt;
    if (text.at(e) == U'%')
        return std::nullopt;
    // Together with the next check this rejects the parts of "1,234", "3.50" and "12:30", which
    // arrive here as separate runs. In "123456." no digit follows the dot, so a code may end a
    // sentence.
    if (is_number_punctuation(text.at(s - 1)) && is_ascii_digit(text.at(s - 2)))
        return std::nullopt;
    if (is_number_punctuation(text.at(e)) && is_ascii_digit(text.at(e + 1)))
        return std::nullopt;
    if (!text.is_word_boundary(e))
        return std::nullopt;
    for (auto word : NOT_NUMBER_BEFORE)
        if (lower.preceded_by(s, word))
            return std::nullopt;

    if (groups.size() == 1) {
        auto digits = e - s;
        if (digits < 4 || digits > 8)
            return std::nullopt;
        // Handles a prefix as in "G-123456": a single capital letter is kept and the result is
        // "G-123456". A longer or other run before the hyphen, as in "AB-1234", refuses the
        // number. A hyphen with nothing attached before it falls through to the plain case.
        if (text.at(s - 1) == U'-') {
            auto run_end = s - 1;
            auto run_start = run_end;
            while (text.inside(run_start - 1) && is_letter_or_number(text.at(run_start - 1)))
                --run_start;
            if (run_start != run_end) {
                char32_t letter = text.at(run_start);
                if (run_end - run_start != 1 || letter < U'A' || letter > U'Z')
                    return std::nullopt;
                return ascii_of(text, run_start, e);
            }
        }
        if (s != 0 && !text.is_word_boundary(s - 1))
            return std::nullopt;
        auto digits_text = ascii_of(text, s, e);
        // Four digits from 1900 to 2099 are taken for a year; "1899" and "2100" stay possible
        // codes.
        if (digits == 4) {
            int value = std::stoi(digits_text);
            if (value >= 1900 && value <= 2099)
                return std::nullopt;
        }
        return digits_text;
    }
    // Two groups of three are one code written apart: "123 456" and "123-456" both give "123456".
    // Other groupings, such as "555-123-4567", are no code.
    if (groups.size() == 2 && groups[0].end - groups[0].start == 3 && groups[1].end - groups[1].start == 3) {
        if (s != 0 && !text.is_word_boundary(s - 1))
            return std::nullopt;
        return ascii_of(text, groups[0].start, groups[0].end) + ascii_of(text, groups[1].start, groups[1].end);
    }
    return std::nullopt;
}

std::vector<Candidate> candidates(const Text& text, const Text& lower)
{
    std::vector<Candidate> found;
    auto n = static_cast<std::ptrdiff_t>(text.size());
    std::ptrdiff_t i = 0;
    auto digit_run_end = [&](std::ptrdiff_t from) {
        while (from < n && is_ascii_digit(text.at(from)))
            ++from;
        return from;
    };
    while (i < n) {
        if (!is_ascii_digit(text.at(i))) {
            ++i;
            continue;
        }
        // Groups join over a single space or hyphen with a digit right after it. The whole chain
        // is judged as one, so a phone number cannot offer one of its parts as a code.
        std::vector<Span> groups{{i, digit_run_end(i)}};
        for (;;) {
            auto after = groups.back().end;
            char32_t separator = text.at(after);
            if ((separator == U'-' || separator == U' ') && is_ascii_digit(text.at(after + 1)))
                groups.push_back({after + 1, digit_run_end(after + 1)});
            else
                break;
        }
        Span span{groups.front().start, groups.back().end};
        if (auto code = judge(text, lower, span, groups))
            found.push_back({span, std::move(*code)});
        // Resumes after the whole chain even when it was refused; the span holds at least one
        // digit, so the loop advances.
        i = span.end;
    }
    return found;
}

// The gap in characters between two half-open spans, or 0 if they touch or overlap. In "code:
// 123456" the hit ends at 4 and the number starts at 6, which gives 2.
std::ptrdiff_t distance(Span candidate, Span hit)
{
    if (hit.start >= candidate.end)
        return hit.start - candidate.end;
    if (candidate.start >= hit.end)
        return candidate.start - hit.end;
    return 0;
}

} // namespace

std::optional<std::string> find_one_time_code(std::string_view title, std::string_view body)
{
    std::string joined;
    joined.reserve(title.size() + 1 + body.size());
    // The newline keeps digits at the end of the title from joining digits at the start of the
    // body, while a keyword in one can still serve a number in the other.
    joined.append(title).append("\n").append(body);
    Chars chars;
    chars.reserve(joined.size());
    for (std::size_t at = 0; at < joined.size();)
        chars.push_back(utf8::next(joined, at));
    Chars lowered(chars.size());
    for (std::size_t k = 0; k < chars.size(); ++k)
        lowered[k] = lower_first(chars[k]);
    Text text(std::move(chars));
    Text lower(std::move(lowered));

    auto hits = keyword_hits(lower);
    if (hits.empty())
        return std::nullopt;
    std::optional<std::string> best;
    auto best_distance = std::numeric_limits<std::ptrdiff_t>::max();
    for (auto& candidate : candidates(text, lower)) {
        auto nearest = std::numeric_limits<std::ptrdiff_t>::max();
        for (auto hit : hits)
            nearest = std::min(nearest, distance(candidate.span, hit));
        // On a tie the later candidate wins. In "123456 code 654321" both numbers are one
        // character from the keyword, and the result is "654321".
        if (nearest <= best_distance) {
            best_distance = nearest;
            best = std::move(candidate.code);
        }
    }
    return best;
}

std::string mask_code(std::string_view text, std::string_view code)
{
    auto replace_all = [](std::string s, std::string_view what) {
        // An empty search string would match at the same position forever.
        if (what.empty())
            return s;
        std::string out;
        std::size_t from = 0;
        // The search resumes behind the replaced piece in the original string, so the inserted
        // mask is never scanned.
        for (auto at = s.find(what); at != std::string::npos; at = s.find(what, from)) {
            out.append(s, from, at - from).append(CODE_MASK);
            from = at + what.size();
        }
        out.append(s, from);
        return out;
    };
    std::string masked = replace_all(std::string(text), code);
    bool six_digits = code.size() == 6;
    for (char c : code)
        six_digits = six_digits && c >= '0' && c <= '9';
    // A found six-digit code may have stood in the text as two groups of three, with the separator
    // dropped. For "123456" the forms "123 456" and "123-456" are therefore masked as well.
    if (six_digits) {
        std::string head(code.substr(0, 3)), tail(code.substr(3));
        masked = replace_all(std::move(masked), head + " " + tail);
        masked = replace_all(std::move(masked), head + "-" + tail);
    }
    return masked;
}

} // namespace ombrix
