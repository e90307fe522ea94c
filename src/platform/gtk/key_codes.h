#pragma once

// The keyboard's codes as X11 gives them (evdev codes plus 8) turned into the set-1 scan codes and extended
// flag that the core names physical keys by.

#include <cstdint>
#include <optional>
#include <utility>

namespace ombrix::platform::gtk {

struct ScanCode {
    std::uint16_t code = 0;
    bool extended = false;
    bool operator==(const ScanCode&) const = default;
};

// None for a key that has no set-1 code.
std::optional<ScanCode> scan_code_of_evdev(std::uint16_t evdev);

// Evdev codes of the right-hand Ctrl and Alt keys.
inline constexpr std::uint16_t EVDEV_RIGHT_CTRL = 97;
inline constexpr std::uint16_t EVDEV_RIGHT_ALT = 100;

} // namespace ombrix::platform::gtk
