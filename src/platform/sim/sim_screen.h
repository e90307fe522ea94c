#pragma once

#include "platform/geometry.h"

#include <mutex>
#include <optional>
#include <vector>

namespace ombrix::platform::sim {

// The simulated desktop: its monitors (the first is the primary one) and the system's theme.
class SimScreen {
public:
    SimScreen();

    void set_monitors(std::vector<Monitor> monitors);
    std::vector<Monitor> monitors() const;

    // The monitor a window at `rect` is on: the one its rectangle overlaps most, none when it overlaps none.
    std::optional<Monitor> monitor_of(PhysicalRect rect) const;

    void set_system_theme(Theme theme);
    Theme system_theme() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Monitor> m_monitors;
    Theme m_system_theme = Theme::light;
};

// One 1920 by 1080 monitor at scale 1 whose work area leaves 40 pixels for a taskbar at the bottom.
Monitor default_sim_monitor();

} // namespace ombrix::platform::sim
