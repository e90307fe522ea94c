#pragma once

// The computer's power source from the kernel's power-supply folder, and the user's input idle time from
// the X server's screen-saver extension or, where there is none (a Wayland session), GNOME's idle monitor.

#include "platform/clock.h"
#include "platform/system.h"

#include <filesystem>
#include <optional>

namespace ombrix::platform::gtk {

// From the entries of `folder` (/sys/class/power_supply): on battery when a battery is present and no
// adapter is online (or, without any adapter entry, when the battery says it discharges); its capacity as
// the percentage. None when the folder lists no battery and no adapter.
std::optional<PowerReading> power_from_folder(const std::filesystem::path& folder);

// From UPower on the system bus (its OnBattery, and the charge of its display device when that is a
// battery); none when UPower cannot be asked. Blocks for at most half a second.
std::optional<PowerReading> power_from_upower();

// UPower, else the power-supply folder; none: the mains.
std::optional<PowerReading> read_power();

// How long the X server has seen no input; none without an X display or its screen-saver extension (a
// Wayland session among them). Any thread: the display connection is this function's own.
std::optional<Clock::Duration> x11_input_idle();

// How long GNOME's compositor has seen no input (org.gnome.Mutter.IdleMonitor on the session bus); none
// when no such monitor answers. Blocks for at most half a second.
std::optional<Clock::Duration> mutter_input_idle();

// The X server's reading, else GNOME's; none when neither can tell.
std::optional<Clock::Duration> read_input_idle();

} // namespace ombrix::platform::gtk
