/*
 * Turns one parsed JSON event into a new reading of the simulated machine: power, input idle time,
 * consent result or memory. The keys are tried in a fixed order and the first one found is acted
 * on alone, so an event with two of them changes one reading. A required field that is absent or
 * of the wrong type makes the JSON library throw; it does not come back as false.
 */
#include "system_events.h"

#include <charconv>
#include <chrono>
#include <expected>
#include <optional>
#include <string_view>
#include <cstdint>

namespace ombrix::sim_driver {

namespace {

constexpr std::uint64_t MIB = 1ULL << 20;

// A Windows Hello result by the name the log gives it: "Verified" … "Canceled", "result N" or "error 0x…".
std::optional<std::expected<std::int32_t, std::uint32_t>> hello_result(std::string_view text)
{
    // The position in this list is the number of the result, so the order matters: "Verified"
    // gives 0 and "Canceled" gives 6.
    constexpr std::string_view NAMES[] = {"Verified",   "DeviceNotPresent", "NotConfiguredForUser", "DisabledByPolicy",
                                          "DeviceBusy", "RetriesExhausted", "Canceled"};
    for (std::size_t i = 0; i < std::size(NAMES); ++i)
        if (text == NAMES[i])
            return std::expected<std::int32_t, std::uint32_t>(static_cast<std::int32_t>(i));
    auto number = [](std::string_view digits, int base) -> std::optional<std::uint64_t> {
        std::uint64_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
        // from_chars stops at the first character that is no digit, so the end is compared as
        // well: "12x" is refused, not read as 12.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
            return std::nullopt;
        return n;
    };
    if (text.starts_with("error 0x")) {
        // The number is read in 64 bits and checked before it is narrowed: "error 0x10" gives
        // error 16, while nine significant hex digits give no result.
        if (auto code = number(text.substr(8), 16); code && *code <= 0xffffffffULL)
            return std::expected<std::int32_t, std::uint32_t>(std::unexpect, static_cast<std::uint32_t>(*code));
    } else if (text.starts_with("result ")) {
        if (auto n = number(text.substr(7), 10); n && *n <= 0x7fffffffULL)
            return std::expected<std::int32_t, std::uint32_t>(static_cast<std::int32_t>(*n));
    }
    return std::nullopt;
}

} // namespace

bool system_event(platform::sim::SimSystem& system, const nlohmann::json& e)
{
    if (e.contains("power")) {
        const auto& p = e.at("power");
        platform::PowerReading reading;
        reading.on_battery = p.value("battery", false);
        if (p.contains("percent") && !p.at("percent").is_null())
            reading.percent = p.at("percent").get<std::uint8_t>();
        system.set_power_reading(reading);
    } else if (e.contains("idle_ms") || e.contains("input_idle_ms")) {
        // With both keys present, "idle_ms" wins.
        const auto& ms = e.contains("idle_ms") ? e.at("idle_ms") : e.at("input_idle_ms");
        system.set_input_idle(std::chrono::milliseconds(ms.get<std::int64_t>()));
    } else if (e.contains("hello_result")) {
        auto result = hello_result(e.at("hello_result").get<std::string>());
        // Returning here leaves the result set earlier in force.
        if (!result)
            return false;
        system.sim_user_consent().set_result(*result);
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
