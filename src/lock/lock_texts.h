/*
 * Holds the refusals that the lock commands hand back, and the shortest password they accept.
 */
#pragma once

#include <string_view>

namespace ombrix::lock {

inline constexpr std::string_view UNLOCK_FIRST = "Unlock Ombrix first";
inline constexpr std::string_view TOO_SHORT = "Use at least 4 characters";
inline constexpr std::string_view NO_HELLO = "Windows Hello isn\u2019t set up on this computer";
inline constexpr std::string_view WRONG_CURRENT = "That isn\u2019t the current password";
inline constexpr std::string_view CHANGED_MEANWHILE = "The app lock changed meanwhile. Try again";

// Counted by utf8::length, not in bytes; TOO_SHORT spells out the same number.
inline constexpr std::size_t MIN_PASSWORD_CHARS = 4;

} // namespace ombrix::lock
