/*
 * Keeps one process-wide atomic with three states, set and read without a lock.
 */
#include "extensions/runtime_flag.h"

#include <atomic>
#include <cstdint>

namespace ombrix::extensions {

namespace {

enum : std::uint8_t { UNKNOWN, SUPPORTED, TOO_OLD };
std::atomic<std::uint8_t> g_runtime{UNKNOWN};

} // namespace

std::optional<bool> extensions_runtime_ok()
{
    switch (g_runtime.load()) {
    case SUPPORTED: return true;
    case TOO_OLD: return false;
    default: return std::nullopt;
    }
}

void set_extensions_runtime_supported()
{
    g_runtime.store(SUPPORTED);
}

bool set_extensions_runtime_too_old()
{
    // Swapping in one step means that of two threads reporting at once only one gets true.
    return g_runtime.exchange(TOO_OLD) != TOO_OLD;
}

} // namespace ombrix::extensions
