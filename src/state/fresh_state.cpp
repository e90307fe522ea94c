/*
 * Chooses first-start settings from the physical memory size, which is computed as page count
 * times page size.
 */
#include "state/fresh_state.h"

#include <unistd.h>

namespace ombrix {

namespace {
constexpr std::uint64_t GIB = 1ULL << 30;
} // namespace

AppState fresh_state(std::optional<std::uint64_t> total_memory)
{
    AppState state;
    state.settings = settings_default();
    Settings& s = state.settings;
    s.check_asleep_minutes = 30;
    if (!total_memory)
        return state;
    const std::uint64_t total = *total_memory;
    // The bounds are inclusive and tested in ascending order: exactly 8 GiB gives 3 and 20, and
    // above 12 up to 20 GiB no branch applies, so the defaults stay.
    if (total <= 6 * GIB) {
        s.max_background = 2;
        s.hibernate_after_minutes = 15;
        s.hardware_acceleration = false;
    } else if (total <= 8 * GIB) {
        s.max_background = 3;
        s.hibernate_after_minutes = 20;
    } else if (total <= 12 * GIB) {
        s.max_background = 3;
    } else if (total > 20 * GIB) {
        s.max_background = 10;
    }
    // The division rounds down: 15.5 GiB counts as 15 and gets 10 minutes, while 14.9 counts as 14
    // and keeps 30.
    if (total / GIB >= 15)
        s.check_asleep_minutes = 10;
    return state;
}

std::optional<std::uint64_t> system_total_memory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGE_SIZE);
    // sysconf answers -1 when it cannot tell, which the casts below would turn into a huge number.
    if (pages <= 0 || page_size <= 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

} // namespace ombrix
