#pragma once

#include <cstdint>
#include <string_view>

namespace ombrix {

// SipHash-1-3 (one compression round, three finalisation rounds) of `bytes` under the 128-bit key k0, k1:
// the hash that remembers a favicon without keeping it.
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

} // namespace ombrix
