#pragma once

// Whether the web-view runtime can hold extensions in a service's profile, as the last profile asked
// said; unknown until one was asked. Process-wide, kept without the state lock.

#include <optional>

namespace ombrix::extensions {

// None while unknown.
std::optional<bool> extensions_runtime_ok();
void set_extensions_runtime_supported();
// Answers whether the flag changed (so that the reason is logged once).
bool set_extensions_runtime_too_old();

} // namespace ombrix::extensions
