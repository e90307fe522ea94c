/*
 * Simulates frame timing and the corner layer of a stage without drawing. The pacer sleeps on the
 * given clock up to the next multiple of its interval. The compositor records what it is told:
 * create() must come before corners can be painted or shown, release() drops the layer, and view
 * regions live apart from it. One mutex guards the records, which the test getters return as
 * copies.
 */
#include "platform/sim/sim_stage.h"

#include "platform/webview.h"

namespace ombrix::platform::sim {

bool SimFramePacer::wait_frame()
{
    // Without a positive interval there is no frame to wait for, and the division below would fail
    // on zero.
    if (m_interval <= Clock::Duration::zero())
        return false;
    auto since = m_clock.monotonic().time_since_epoch();
    // With a 16 ms interval at 40 ms, 40 / 16 is 2, so the next frame is at 48 and the sleep lasts
    // 8 ms. Exactly at 48 the result is 64, a full interval, so the same blank is not reported
    // twice.
    auto next = (since / m_interval + 1) * m_interval;
    m_clock.sleep_for(next - since);
    return true;
}

PlatformResult<void> SimStageCompositor::create(std::string_view window_label)
{
    std::lock_guard lock(m_mutex);
    if (!m_create_failure.empty())
        return std::unexpected(m_create_failure);
    // A new creation takes over the layer and ends a device loss. Bitmaps painted earlier stay
    // until release().
    m_window = std::string(window_label);
    m_lost = false;
    m_shown = false;
    return {};
}

bool SimStageCompositor::valid(std::string_view window_label)
{
    std::lock_guard lock(m_mutex);
    return m_window && *m_window == window_label && !m_lost;
}

void SimStageCompositor::release()
{
    std::lock_guard lock(m_mutex);
    m_window.reset();
    m_shown = false;
    m_size = 0;
    m_corners = {};
}

PlatformResult<void> SimStageCompositor::paint_corner(int index, std::int32_t size, std::span<const std::uint8_t> pixels)
{
    std::lock_guard lock(m_mutex);
    if (!m_window)
        return std::unexpected(std::string("no corner layer"));
    if (!m_paint_failure.empty())
        return std::unexpected(m_paint_failure);
    // Four bytes a pixel: a corner of size 8 needs 8 * 8 * 4 = 256 bytes.
    if (index < 0 || index > 3 || pixels.size() != static_cast<std::size_t>(size) * size * 4)
        return std::unexpected(std::string("bad corner bitmap"));
    m_size = size;
    m_corners[index].assign(pixels.begin(), pixels.end());
    ++m_paintings;
    return {};
}

PlatformResult<void> SimStageCompositor::show_corners(const std::array<PhysicalPosition, 4>& offsets)
{
    std::lock_guard lock(m_mutex);
    if (!m_window)
        return std::unexpected(std::string("no corner layer"));
    m_offsets = offsets;
    m_shown = true;
    return {};
}

void SimStageCompositor::hide_corners()
{
    std::lock_guard lock(m_mutex);
    m_shown = false;
}

PlatformResult<void> SimStageCompositor::set_region(std::string_view view_label, const std::optional<ViewRegion>& region)
{
    std::lock_guard lock(m_mutex);
    // No region means removal, and removing one that was not set succeeds too. Neither needs a
    // layer.
    if (region)
        m_regions.insert_or_assign(std::string(view_label), *region);
    else if (auto it = m_regions.find(view_label); it != m_regions.end())
        m_regions.erase(it);
    return {};
}

bool SimStageCompositor::has_region(std::string_view view_label)
{
    std::lock_guard lock(m_mutex);
    return m_regions.contains(view_label);
}

void SimStageCompositor::fail_creations(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_create_failure = std::move(reason);
}

void SimStageCompositor::fail_paintings(std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_paint_failure = std::move(reason);
}

void SimStageCompositor::lose_device()
{
    std::lock_guard lock(m_mutex);
    // Read by valid() alone: exists() stays true until release().
    m_lost = true;
}

bool SimStageCompositor::exists() const
{
    std::lock_guard lock(m_mutex);
    return m_window.has_value();
}

bool SimStageCompositor::corners_shown() const
{
    std::lock_guard lock(m_mutex);
    return m_window && m_shown;
}

std::array<PhysicalPosition, 4> SimStageCompositor::offsets() const
{
    std::lock_guard lock(m_mutex);
    return m_offsets;
}

std::int32_t SimStageCompositor::corner_size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

std::vector<std::uint8_t> SimStageCompositor::corner(int index) const
{
    std::lock_guard lock(m_mutex);
    // An index outside 0 to 3 throws std::out_of_range.
    return m_corners.at(index);
}

int SimStageCompositor::paintings() const
{
    std::lock_guard lock(m_mutex);
    return m_paintings;
}

std::optional<ViewRegion> SimStageCompositor::region(std::string_view view_label) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_regions.find(view_label);
    if (it == m_regions.end())
        return std::nullopt;
    return it->second;
}

} // namespace ombrix::platform::sim
