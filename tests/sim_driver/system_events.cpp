#include "system_events.h"

#include <chrono>
#include <cstdint>

namespace ombrix::sim_driver {

namespace {
constexpr std::uint64_t MIB = 1ULL << 20;
}

bool system_event(platform::sim::SimSystem& system, const nlohmann::json& e)
{
    if (e.contains("power")) {
        const auto& p = e.at("power");
        platform::PowerReading reading;
        reading.on_battery = p.value("battery", false);
        if (p.contains("percent") && !p.at("percent").is_null())
            reading.percent = p.at("percent").get<std::uint8_t>();
        system.set_power_reading(reading);
    } else if (e.contains("idle_ms")) {
        system.set_input_idle(std::chrono::milliseconds(e.at("idle_ms").get<std::int64_t>()));
    } else if (e.contains("memory")) {
        const auto& m = e.at("memory");
        std::uint64_t total = m.at("total_mib").get<std::uint64_t>() * MIB;
        std::uint64_t avail = m.at("avail_mib").get<std::uint64_t>() * MIB;
        // The commit figures stay ample, so that the physical ones alone set the level.
        system.set_memory_figures(platform::MemoryFigures{total, avail, total * 2, total});
    } else {
        return false;
    }
    return true;
}

} // namespace ombrix::sim_driver
