#pragma once

// The page zoom factors a service moves through step by step; the chrome shows the same list.

#include <array>

namespace ombrix {

inline constexpr std::array<double, 13> ZOOM_STEPS{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
// A factor this close to a step counts as that step.
inline constexpr double ZOOM_STEP_TOLERANCE = 0.001;

// 1.0 for `dir` 0; otherwise the adjacent step above (dir > 0) or below (dir < 0) `current`, held at the
// ends of the list. A factor between two steps moves to the next one in the asked direction.
constexpr double next_zoom(double current, int dir)
{
    if (dir == 0)
        return 1.0;
    if (dir > 0) {
        for (double step : ZOOM_STEPS)
            if (step > current + ZOOM_STEP_TOLERANCE)
                return step;
        return ZOOM_STEPS.back();
    }
    for (auto it = ZOOM_STEPS.rbegin(); it != ZOOM_STEPS.rend(); ++it)
        if (*it < current - ZOOM_STEP_TOLERANCE)
            return *it;
    return ZOOM_STEPS.front();
}

} // namespace ombrix
