/*
 * Walks a protocol-buffers message without a schema, sharing one offset, `at`, that the helpers
 * move forward. Each turn of the loop reads a key, then skips the value its low three bits call
 * for or, when that value is length-delimited, keeps a view of it. The views point into the
 * caller's bytes, which must outlive them. A malformed spot ends the walk but keeps the fields
 * found before it.
 */
#include "extensions/proto_fields.h"

namespace ombrix::extensions {

namespace {

constexpr int MAX_VARINT_BYTES = 10;

// Moves `at` past the varint; none when it is longer than ten bytes or cut off by the end.
std::optional<std::uint64_t> read_varint(std::string_view bytes, std::size_t& at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < MAX_VARINT_BYTES; ++i) {
        if (at >= bytes.size())
            return std::nullopt;
        auto b = static_cast<std::uint8_t>(bytes[at++]);
        // Seven bits per byte, lowest group first: AC 02 gives 0x2C + (2 << 7) = 300.
        value |= std::uint64_t{b & 0x7FU} << (7 * i);
        if ((b & 0x80U) == 0)
            return value;
    }
    return std::nullopt;
}

bool skip(std::string_view bytes, std::size_t& at, std::uint64_t count)
{
    // `at` never passes the size, so the subtraction cannot wrap, while `at + count` could for a
    // huge `count`.
    if (count > bytes.size() - at)
        return false;
    at += static_cast<std::size_t>(count);
    return true;
}

} // namespace

ProtoFields length_delimited_fields(std::string_view message)
{
    ProtoFields out;
    std::size_t at = 0;
    while (at < message.size()) {
        auto key = read_varint(message, at);
        if (!key)
            return out;
        // Key 58 is 7 * 8 + 2: field 7, length-delimited.
        std::uint64_t number = *key / 8;
        switch (*key % 8) {
        case 0:
            if (!read_varint(message, at))
                return out;
            break;
        case 1:
            if (!skip(message, at, 8))
                return out;
            break;
        case 2: {
            auto length = read_varint(message, at);
            if (!length || *length > message.size() - at)
                return out;
            out.fields.push_back({number, message.substr(at, static_cast<std::size_t>(*length))});
            at += static_cast<std::size_t>(*length);
            break;
        }
        case 5:
            if (!skip(message, at, 4))
                return out;
            break;
        // Groups (3 and 4) carry no length to skip by, so the walk cannot go on.
        default:
            return out;
        }
    }
    out.whole = true;
    return out;
}

std::optional<std::string_view> find_proto_field(std::string_view message, std::uint64_t number)
{
    for (const auto& field : length_delimited_fields(message).fields)
        if (field.number == number)
            return field.bytes;
    return std::nullopt;
}

} // namespace ombrix::extensions
