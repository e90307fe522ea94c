#include "platform/gtk/power_and_idle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace ombrix::platform::gtk {
namespace {

using Entry = std::map<std::string, std::string>; // file name → its text

std::optional<PowerReading> read_entries(const std::vector<std::pair<std::string, Entry>>& entries)
{
    char pattern[] = "/tmp/ombrix-power-XXXXXX";
    std::filesystem::path folder = mkdtemp(pattern);
    for (const auto& [name, files] : entries) {
        std::filesystem::create_directories(folder / name);
        for (const auto& [file, text] : files)
            std::ofstream(folder / name / file) << text << "\n";
    }
    auto reading = power_from_folder(folder);
    std::filesystem::remove_all(folder);
    return reading;
}

TEST(PowerFolder, TheComputersBatteryCountsOnlyWhileNoAdapterIsOnline)
{
    const Entry ac_on{{"type", "Mains"}, {"online", "1"}};
    const Entry ac_off{{"type", "Mains"}, {"online", "0"}};
    const Entry bat{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "15"}, {"present", "1"}};
    const Entry bat_charging{{"type", "Battery"}, {"status", "Charging"}, {"capacity", "40"}};
    const Entry mouse{{"type", "Battery"}, {"scope", "Device"}, {"status", "Discharging"}, {"capacity", "5"}};
    const Entry absent{{"type", "Battery"}, {"present", "0"}, {"status", "Discharging"}};
    const Entry odd_capacity{{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "250"}};
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Entry>> entries;
        std::optional<PowerReading> expected;
    };
    const Case cases[] = {
        {"nothing listed", {}, std::nullopt},
        {"a desktop on the mains", {{"AC", ac_on}}, PowerReading{false, std::nullopt}},
        {"a laptop unplugged", {{"AC", ac_off}, {"BAT0", bat}}, PowerReading{true, 15}},
        {"a laptop plugged in", {{"AC", ac_on}, {"BAT0", bat}}, PowerReading{false, std::nullopt}},
        {"no adapter entry, discharging", {{"BAT0", bat}}, PowerReading{true, 15}},
        {"no adapter entry, charging", {{"BAT0", bat_charging}}, PowerReading{false, std::nullopt}},
        {"only a mouse's battery", {{"AC", ac_off}, {"hid-mouse", mouse}}, PowerReading{false, std::nullopt}},
        {"a battery bay left empty", {{"AC", ac_off}, {"BAT1", absent}}, PowerReading{false, std::nullopt}},
        {"a capacity out of range", {{"AC", ac_off}, {"BAT0", odd_capacity}}, PowerReading{true, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_entries(c.entries), c.expected);
    }
}

} // namespace
} // namespace ombrix::platform::gtk
