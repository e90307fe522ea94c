/*
 * Makes identifiers from 16 random bytes. new_uuid() asks getrandom first, reads /dev/urandom only
 * if that fails, and ends the process if both do. The bytes then get their fixed version and
 * variant bits and are written as hexadecimal.
 */
#include "base/uuid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ombrix {

namespace {

bool fill_from_getrandom(std::uint8_t* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(data + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // getrandom may give fewer bytes than asked for, so the loop continues behind those
        // already received.
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool fill_from_urandom(std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f)
        return false;
    const bool ok = std::fread(data, 1, size, f) == size;
    std::fclose(f);
    return ok;
}

} // namespace

std::string new_uuid()
{
    std::array<std::uint8_t, 16> bytes{};
    if (!fill_from_getrandom(bytes.data(), bytes.size()) && !fill_from_urandom(bytes.data(), bytes.size())) {
        // Ids made without randomness could collide with existing ones and overwrite their data.
        std::fputs("ombrix: no random source for new ids\n", stderr);
        std::abort();
    }
    // Byte 6 gets the high digit 4 and byte 8 the top bits 10: 0xFF becomes 0x4F and 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(HEX[bytes[i] >> 4]);
        out.push_back(HEX[bytes[i] & 0x0F]);
    }
    return out;
}

} // namespace ombrix
