#pragma once

// What every fuzz target shares: the input as text, and properties that stop the run when they break.

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string_view>

namespace ombrix::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// Names the broken property on the standard error the process started with (the runs close their own,
// which the readers' notes would otherwise flood), then traps so that libFuzzer keeps the input.
[[noreturn]] void fail(std::string_view property, std::source_location where = std::source_location::current());

inline void require(bool holds, std::string_view property, std::source_location where = std::source_location::current())
{
    if (!holds)
        fail(property, where);
}

} // namespace ombrix::fuzz
