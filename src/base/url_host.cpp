/*
 * Turns the host part of a URL into its one normal text and kind. parse_url_host sends bracketed
 * text to the IPv6 parser and the hosts of non-special schemes to parse_opaque_host. Other text is
 * percent-decoded, made ASCII by domain_to_ascii, checked for forbidden bytes, and read as IPv4 if
 * its last label is a number. Addresses go through their binary value and are written out again,
 * so different spellings of one address compare equal.
 */
#include "base/url_host.h"

#include "base/percent_encoding.h"
#include "base/utf8.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace ombrix {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that passed is_ascii_hex; setting bit 0x20 turns "A" to "F" into lower case.
int hex_digit(char c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

bool is_forbidden_host_byte(unsigned char c)
{
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain_byte(unsigned char c)
{
    // Domains are checked after decoding, so a "%" still there was encoded twice: "%2541" decodes
    // to "%41" and is refused.
    return is_forbidden_host_byte(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// Gives at least one part, even for "", so callers may use back() unchecked; "a." gives "a" and
// "". The parts are views into `text`, which must outlive them.
std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        const auto dot = text.find('.', from);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(from));
            return parts;
        }
        parts.push_back(text.substr(from, dot - from));
        from = dot + 1;
    }
}

// Values above this are all "too big" for an IPv4 part; saturating keeps long digit strings safe.
constexpr std::uint64_t IPV4_PART_CAP = std::uint64_t{1} << 40;

// The prefix picks the base: "0x1F" is 31, "017" is 15, and a lone "0" stays decimal. "0x" with no
// digits counts as 0, while "08" fails because 8 is no octal digit.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input)
{
    if (input.empty())
        return std::nullopt;
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        unsigned digit = 0;
        if (radix == 16 && is_ascii_hex(c))
            digit = static_cast<unsigned>(hex_digit(c));
        else if (radix == 10 && is_ascii_digit(c))
            digit = static_cast<unsigned>(c - '0');
        else if (radix == 8 && c >= '0' && c <= '7')
            digit = static_cast<unsigned>(c - '0');
        else
            return std::nullopt;
        // The cap of 2^40 from the round before leaves ample room for another digit in 64 bits.
        value = value * radix + digit;
        if (value > IPV4_PART_CAP)
            value = IPV4_PART_CAP;
    }
    return value;
}

bool ends_in_a_number(std::string_view input)
{
    auto parts = split_dots(input);
    // A single trailing dot is ignored; a lone empty part means that the input itself was empty.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    // Digits count even if they are no valid number. "a.09" is not octal, but it returns true
    // here, so the caller refuses the host instead of keeping it as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return parse_ipv4_number(last).has_value();
}

// One processor for every name that is not plain ASCII: non-transitional UTS #46 as URLs use it, so that "faß.de" stays
// "xn--fa-hia.de", joiners and right-to-left labels are checked, and ASCII outside the letter-digit-
// hyphen rules of DNS is left to the forbidden code point check of the host parser.
const UIDNA* uts46()
{
    // Opened on first use and shared from then on. A failure is stored as null and not tried
    // again, and names that need the processor are then refused.
    static const std::unique_ptr<UIDNA, decltype(&uidna_close)> processor = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII
                                          | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return std::unique_ptr<UIDNA, decltype(&uidna_close)>(U_SUCCESS(status) ? made : nullptr, &uidna_close);
    }();
    return processor.get();
}

// Hyphen placement and DNS lengths are not rules of a URL's host: "ab--c.example", "-a.example", a
// 64-byte label and "a..b" all name hosts that browsers reach.
constexpr std::uint32_t ERRORS_URLS_ALLOW = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN
                                            | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_EMPTY_LABEL
                                            | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// Newer mapping tables map U+1E9E (capital sharp s) to U+00DF, which non-transitional processing keeps;
// older ICU data still maps it to "ss", which would make "ẞ.com" and "ß.com" different hosts.
std::string capital_sharp_s_as_small(std::string_view text)
{
    static constexpr std::string_view CAPITAL = "\xE1\xBA\x9E";
    static constexpr std::string_view SMALL = "\xC3\x9F";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // UTF-8 lead bytes do not occur inside a character, so a match on raw bytes cannot start
        // in the middle of one.
        if (text.substr(at).starts_with(CAPITAL)) {
            out += SMALL;
            at += CAPITAL.size();
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

// The text is not decoded, lower-cased or read as IPv4; "%" passes, so existing escapes stay.
// Empty input is accepted and gets its own kind.
std::optional<UrlHost> parse_opaque_host(std::string_view input)
{
    for (char c : input) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '%' && is_forbidden_host_byte(b))
            return std::nullopt;
    }
    UrlHost host{input.empty() ? HostKind::empty : HostKind::opaque, {}};
    percent_encode_append(host.text, input, EncodeSet::c0_control);
    return host;
}

} // namespace

// With fewer than four parts, the last one fills the bytes left over. "127.1" gives 1 + (127 <<
// 24), which is 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view input)
{
    auto parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n)
            return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255)
            return std::nullopt;
    const std::uint64_t last = numbers.back();
    // The last of n numbers has 5 - n bytes to itself: below 2^24 in "127.1", below 256 with four
    // parts. This also keeps the sum within 32 bits.
    if (last >= (std::uint64_t{1} << (8 * (5 - numbers.size()))))
        return std::nullopt;
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialise_ipv4(std::uint32_t address)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift)
            out.push_back('.');
    }
    return out;
}

// Takes the text between the brackets. `piece` is the next of the eight 16-bit slots to fill, and
// `compress` the slot just after "::". Pieces are first stored from the left, and those after "::"
// are moved to the end once their number is known.
std::optional<Ipv6Address> parse_ipv6(std::string_view input)
{
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        // "::" stands for at least one zero piece, so it uses up a slot, which is already zero.
        ++piece;
        compress = piece;
    }
    while (at(p) != -1) {
        if (piece == 8)
            return std::nullopt;
        // The loop has already consumed the separator after a piece, so a colon here is the second
        // of "::", which may occur only once.
        if (at(p) == ':') {
            if (compress)
                return std::nullopt;
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
            value = value * 16 + static_cast<unsigned>(hex_digit(static_cast<char>(at(p))));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0)
                return std::nullopt;
            // The digits just read as hexadecimal begin a dotted IPv4 tail, so go back and read
            // them as decimal. The tail fills two slots, hence the limit on `piece`.
            p -= length;
            if (piece > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                std::optional<unsigned> v4_piece;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p))))
                    return std::nullopt;
                while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
                    const unsigned number = static_cast<unsigned>(at(p) - '0');
                    if (!v4_piece)
                        v4_piece = number;
                    else if (*v4_piece == 0)
                        return std::nullopt;
                    else
                        *v4_piece = *v4_piece * 10 + number;
                    if (*v4_piece > 255)
                        return std::nullopt;
                    ++p;
                }
                // Two numbers share a slot: 192 then 168 gives 192 * 256 + 168, or 0xC0A8. `piece`
                // therefore moves on after the second and fourth number only.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon may not end the address: "1:" fails, while "1::" goes on to the check
            // for "::".
            if (at(p) == -1)
                return std::nullopt;
        } else if (at(p) != -1) {
            // Also catches a fifth hexadecimal digit in a piece.
            return std::nullopt;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress) {
        // Moves the pieces after "::" to the right end and leaves zeros in the gap. For "1::2",
        // `compress` is 2 and `piece` is 3, so one swap takes the 2 from slot 2 to slot 7.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialise_ipv6(const Ipv6Address& address)
{
    // The first longest run of zero pieces, only when it is longer than one piece.
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < 8 && address[end] == 0)
            ++end;
        // Strictly greater, starting from 1: a lone zero piece does not qualify, and of two equal
        // runs the first stays.
        if (end - i > best) {
            best = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore_zero = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore_zero && address[i] == 0)
            continue;
        ignore_zero = false;
        if (compress == i) {
            // The piece before has already written one colon, so only a run at the very start
            // needs both. "1::2" is built from "1:", ":" and "2".
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (address[i] >> shift) & 0xF;
            // Leading zeros are left out, but the last digit is written regardless, so 0x0db8
            // gives "db8" and 0 gives "0".
            if (digit || started || shift == 0) {
                out.push_back(HEX[digit]);
                started = true;
            }
        }
        if (i != 7)
            out.push_back(':');
    }
    out.push_back(']');
    return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain)
{
    // The text is passed with its length, but a NUL in a host is never meant: refuse it here too, so
    // that no later C-string use can cut "ü%00evil" down to another host.
    if (domain.find('\0') != std::string_view::npos || domain.size() > INT32_MAX / 2)
        return std::nullopt;
    // Plain ASCII is only lower-cased, so such names work even when the ICU processor could not be
    // opened.
    if (std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        if (domain.empty())
            return std::nullopt;
        std::string lowered(domain);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lowered;
    }
    const UIDNA* processor = uts46();
    if (!processor)
        return std::nullopt;
    const std::string input = capital_sharp_s_as_small(domain);
    // A first guess at the size, since the ASCII form may be longer than the input. The length
    // limit above keeps both sizes within int32_t.
    std::string out(input.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        // Reset for each attempt, because ICU functions do nothing when handed a status that
        // already holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uidna_nameToASCII_UTF8(processor, input.data(), static_cast<int32_t>(input.size()),
                                                      out.data(), static_cast<int32_t>(out.size()), &info, &status);
        // On overflow ICU returns the length it needs, so the second attempt gets a buffer of that
        // size.
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(length), '\0');
            continue;
        }
        // Faults in the name are reported in info.errors and not in the status, so both are
        // checked. A name that maps to nothing has length 0 and is refused as well.
        if (U_FAILURE(status) || (info.errors & ~ERRORS_URLS_ALLOW) != 0 || length <= 0)
            return std::nullopt;
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return std::nullopt;
}

std::optional<UrlHost> parse_url_host(std::string_view input, bool opaque)
{
    // Comes before the opaque case, so IPv6 addresses are parsed for non-special schemes too.
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || input.size() < 2)
            return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::nullopt;
        return UrlHost{HostKind::ipv6, serialise_ipv6(*address)};
    }
    if (opaque)
        return parse_opaque_host(input);

    // Decoding has to come before the checks: "a%2Fb" becomes "a/b" and is refused, and
    // "ex%61mple.com" becomes the same host as "example.com".
    const std::string domain = percent_decode(input);
    if (!utf8::is_valid(domain))
        return std::nullopt;
    auto ascii = domain_to_ascii(domain);
    if (!ascii)
        return std::nullopt;
    // Runs on the converted name, because the mapping can turn other characters into forbidden
    // ASCII ones.
    for (char c : *ascii)
        if (is_forbidden_domain_byte(static_cast<unsigned char>(c)))
            return std::nullopt;
    // From here on the host is an IPv4 address or an error: "1.2.3.4.5" is refused and does not
    // fall back to a domain.
    if (ends_in_a_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address)
            return std::nullopt;
        return UrlHost{HostKind::ipv4, serialise_ipv4(*address)};
    }
    return UrlHost{HostKind::domain, std::move(*ascii)};
}

} // namespace ombrix
