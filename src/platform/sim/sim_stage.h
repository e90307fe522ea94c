#pragma once

#include "platform/clock.h"
#include "platform/frame_pacer.h"
#include "platform/stage_compositor.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

// Vertical blanks every `interval` of the simulated clock, counted from its epoch.
class SimFramePacer final : public FramePacer {
public:
    SimFramePacer(Clock& clock, Clock::Duration interval) : m_clock(clock), m_interval(interval) {}
    bool wait_frame() override;

private:
    Clock& m_clock;
    Clock::Duration m_interval;
};

// The corner layer and the view regions of the simulated stage, as a test sees them. Failures are injected.
class SimStageCompositor final : public StageCompositor {
public:
    PlatformResult<void> create(std::string_view window_label) override;
    bool valid(std::string_view window_label) override;
    void release() override;
    PlatformResult<void> paint_corner(int index, std::int32_t size, std::span<const std::uint8_t> pixels) override;
    PlatformResult<void> show_corners(const std::array<PhysicalPosition, 4>& offsets) override;
    void hide_corners() override;
    PlatformResult<void> set_region(std::string_view view_label, const std::optional<ViewRegion>& region) override;
    bool has_region(std::string_view view_label) override;

    // --- for tests
    // Later creations, or paintings, fail with `reason`; empty ends that.
    void fail_creations(std::string reason);
    void fail_paintings(std::string reason);
    // The device of the layer is lost: the next check says it is no longer valid.
    void lose_device();

    bool exists() const;
    // The layer is in sight with its corners at offsets().
    bool corners_shown() const;
    std::array<PhysicalPosition, 4> offsets() const;
    std::int32_t corner_size() const;
    std::vector<std::uint8_t> corner(int index) const;
    // How many times corner bitmaps were painted.
    int paintings() const;
    std::optional<ViewRegion> region(std::string_view view_label) const;

private:
    mutable std::mutex m_mutex;
    std::string m_create_failure;
    std::string m_paint_failure;
    std::optional<std::string> m_window;
    bool m_lost = false;
    bool m_shown = false;
    std::array<PhysicalPosition, 4> m_offsets{};
    std::int32_t m_size = 0;
    std::array<std::vector<std::uint8_t>, 4> m_corners;
    int m_paintings = 0;
    std::map<std::string, ViewRegion, std::less<>> m_regions;
};

} // namespace ombrix::platform::sim
