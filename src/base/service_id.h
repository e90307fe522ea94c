#pragma once

#include <cstddef>
#include <string_view>

namespace ombrix {

inline constexpr std::size_t MAX_SERVICE_ID_CHARS = 64;

// 1 to 64 characters of a-z, 0-9 and "-", and not a reserved device name of Windows (con, prn, aux, nul,
// com0-com9, lpt0-lpt9). Every place where a service id becomes part of a path checks it first.
bool valid_service_id(std::string_view id);

} // namespace ombrix
