/*
 * Writes a launch as one length-prefixed message and reads it back from bytes that may have
 * arrived in part. The decoder works on everything received so far and keeps no state between
 * calls, so a caller that gets `incomplete` calls again with the longer buffer. Sizes are checked
 * before they are used to wait, allocate or copy.
 */
#include "platform/gtk/launch_message.h"

#include <cstdint>

namespace ombrix::platform::gtk {

namespace {

constexpr std::string_view MAGIC = "OMBL";

// Lowest byte first, whatever the machine's own order: 300 becomes 2c 01 00 00.
void put_u32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void put_text(std::string& out, std::string_view text)
{
    put_u32(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// A cursor over the bytes that never moves past their end, so `size - m_at` cannot wrap below
// zero. A failed text() may already have consumed the length, so reading must stop there.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    std::optional<std::uint32_t> u32()
    {
        if (m_bytes.size() - m_at < 4)
            return std::nullopt;
        std::uint32_t value = 0;
        // Through unsigned char, because a plain char may be signed and 0xff would then set all
        // the higher bits.
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
        m_at += 4;
        return value;
    }

    std::optional<std::string> text()
    {
        auto length = u32();
        if (!length || m_bytes.size() - m_at < *length)
            return std::nullopt;
        std::string value(m_bytes.substr(m_at, *length));
        m_at += *length;
        return value;
    }

    bool at_end() const { return m_at == m_bytes.size(); }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

} // namespace

std::string encode_launch(const SecondLaunch& launch)
{
    std::string body;
    put_u32(body, static_cast<std::uint32_t>(launch.args.size()));
    for (const auto& arg : launch.args)
        put_text(body, arg);
    put_text(body, launch.working_folder);

    std::string out(MAGIC);
    // The body is built first because its length goes ahead of it.
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

std::expected<SecondLaunch, LaunchDecodeError> decode_launch(std::string_view bytes)
{
    // Compares only as much of the magic as has arrived: "OM" goes on to be incomplete, "OMX" is
    // malformed at once.
    auto magic_part = bytes.substr(0, MAGIC.size());
    if (magic_part != MAGIC.substr(0, magic_part.size()))
        return std::unexpected(LaunchDecodeError::malformed);
    if (bytes.size() < MAGIC.size() + 4)
        return std::unexpected(LaunchDecodeError::incomplete);

    Reader header(bytes.substr(MAGIC.size(), 4));
    // Cannot be empty: the size check above leaves exactly four bytes here.
    std::uint32_t body_length = *header.u32();
    // Tested before the body is awaited, so an oversized length is not answered with `incomplete`.
    if (body_length > LAUNCH_MESSAGE_MAX_BYTES)
        return std::unexpected(LaunchDecodeError::malformed);
    auto rest = bytes.substr(MAGIC.size() + 4);
    if (rest.size() < body_length)
        return std::unexpected(LaunchDecodeError::incomplete);

    // From here every size must fit inside the body exactly; a short read is a broken message.
    Reader body(rest.substr(0, body_length));
    // The limit also bounds the reserve below, since the count comes from the sender.
    auto count = body.u32();
    if (!count || *count > LAUNCH_MAX_ARGS)
        return std::unexpected(LaunchDecodeError::malformed);
    SecondLaunch launch;
    launch.args.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto arg = body.text();
        if (!arg)
            return std::unexpected(LaunchDecodeError::malformed);
        launch.args.push_back(std::move(*arg));
    }
    auto folder = body.text();
    if (!folder || !body.at_end())
        return std::unexpected(LaunchDecodeError::malformed);
    launch.working_folder = std::move(*folder);
    return launch;
}

} // namespace ombrix::platform::gtk
