/*
 * Encodes and decodes percent escapes one byte at a time. Membership of the encode sets is worked
 * out at compile time into one 256-entry table per set, so encoding needs a single lookup per
 * byte. The decoder uses no table and accepts hexadecimal digits of either case, while the encoder
 * writes upper case.
 */
#include "base/percent_encoding.h"

#include <array>

namespace ombrix {

namespace {

using Table = std::array<bool, 256>;

// Starts from the control bytes and those above 0x7E, which belong to every set, then adds the
// set's own characters. "%" is in none of them, so existing escapes pass through the encoder
// unchanged.
constexpr Table make_table(EncodeSet set)
{
    Table t{};
    for (int b = 0; b < 256; ++b)
        t[b] = b < 0x20 || b > 0x7E;
    auto add = [&](std::string_view chars) {
        for (char c : chars)
            t[static_cast<unsigned char>(c)] = true;
    };
    switch (set) {
    case EncodeSet::c0_control:
        break;
    case EncodeSet::fragment:
        add(" \"<>`");
        break;
    case EncodeSet::query:
        add(" \"#<>");
        break;
    case EncodeSet::special_query:
        add(" \"#<>'");
        break;
    case EncodeSet::path:
        add(" \"#<>?^`{}");
        break;
    case EncodeSet::userinfo:
        add(" \"#<>?^`{}/:;=@[\\]|");
        break;
    }
    return t;
}

// Indexed by the enum's numeric value, so the order here must follow the declaration of EncodeSet.
constexpr std::array<Table, 6> TABLES = {
    make_table(EncodeSet::c0_control), make_table(EncodeSet::fragment),      make_table(EncodeSet::query),
    make_table(EncodeSet::special_query), make_table(EncodeSet::path), make_table(EncodeSet::userinfo),
};

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool in_encode_set(unsigned char byte, EncodeSet set)
{
    return TABLES[static_cast<std::size_t>(set)][byte];
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    const Table& table = TABLES[static_cast<std::size_t>(set)];
    for (char c : bytes) {
        // Where char is signed, a byte above 0x7F would be a negative index without this cast.
        const auto b = static_cast<unsigned char>(c);
        if (table[b]) {
            out.push_back('%');
            // The high half of the byte comes first: a space, 0x20, becomes "%20".
            out.push_back(HEX[b >> 4]);
            out.push_back(HEX[b & 0x0F]);
        } else {
            out.push_back(c);
        }
    }
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie within the text, so a "%" in either of the last two places is
        // copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Skips the digits; the loop's own step passes the "%". Output is not decoded
                // again, so "%2541" gives "%41".
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace ombrix
