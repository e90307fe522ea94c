/*
 * Answers questions about a desktop held in memory: which monitors there are, which one a
 * rectangle lies on and which theme is set. One mutex guards it all and the getters return copies,
 * so a result stays valid after the monitors are replaced.
 */
#include "platform/sim/sim_screen.h"

#include <algorithm>
#include <cstdint>

namespace ombrix::platform::sim {

Monitor default_sim_monitor()
{
    return Monitor{"sim-1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0};
}

SimScreen::SimScreen() : m_monitors{default_sim_monitor()} {}

void SimScreen::set_monitors(std::vector<Monitor> monitors)
{
    std::lock_guard lock(m_mutex);
    m_monitors = std::move(monitors);
}

std::vector<Monitor> SimScreen::monitors() const
{
    std::lock_guard lock(m_mutex);
    return m_monitors;
}

std::optional<Monitor> SimScreen::monitor_of(PhysicalRect rect) const
{
    // Length shared by two spans, 0 when they merely touch. The ends are summed in 64 bits so that
    // x + width cannot overflow.
    auto overlap = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    std::lock_guard lock(m_mutex);
    std::optional<Monitor> best;
    std::int64_t best_area = 0;
    for (const auto& m : m_monitors) {
        std::int64_t area = overlap(rect.x, std::int64_t{rect.x} + rect.width, m.rect.x, std::int64_t{m.rect.x} + m.rect.width) *
                            overlap(rect.y, std::int64_t{rect.y} + rect.height, m.rect.y, std::int64_t{m.rect.y} + m.rect.height);
        // On a tie the earlier monitor wins. With two 1920-wide monitors side by side, a window at
        // x 1800 of width 400 shares 120 columns with the first and 280 with the second, which is
        // chosen.
        if (area > best_area) {
            best_area = area;
            best = m;
        }
    }
    return best;
}

void SimScreen::set_system_theme(Theme theme)
{
    std::lock_guard lock(m_mutex);
    m_system_theme = theme;
}

Theme SimScreen::system_theme() const
{
    std::lock_guard lock(m_mutex);
    return m_system_theme;
}

} // namespace ombrix::platform::sim
