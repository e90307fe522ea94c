#include "platform/gtk/key_codes.h"

#include <array>

namespace ombrix::platform::gtk {

std::optional<ScanCode> scan_code_of_evdev(std::uint16_t evdev)
{
    // Up to F12 the Linux codes are the scan codes themselves; the keys after it came later and carry the
    // extended prefix on a PC keyboard.
    if (evdev >= 1 && evdev <= 88)
        return ScanCode{evdev, false};
    static constexpr auto EXTENDED = std::to_array<std::pair<std::uint16_t, std::uint16_t>>({
        {96, 28},  {97, 29},  {98, 53},  {99, 55},  {100, 56}, {102, 71}, {103, 72}, {104, 73}, {105, 75},
        {106, 77}, {107, 79}, {108, 80}, {109, 81}, {110, 82}, {111, 83}, {125, 91}, {126, 92}, {127, 93},
    });
    for (auto [from, to] : EXTENDED)
        if (from == evdev)
            return ScanCode{to, true};
    return std::nullopt;
}

} // namespace ombrix::platform::gtk
