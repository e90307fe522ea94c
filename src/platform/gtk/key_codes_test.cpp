/*
 * Checks the translation from evdev codes to scan codes against a table that includes both sides
 * of the boundary: 88 passes unchanged, 89 has no scan code.
 */
#include "platform/gtk/key_codes.h"

#include <gtest/gtest.h>

namespace ombrix::platform::gtk {
namespace {

TEST(ScanCodeOfEvdev, KeepsTheEarlyCodesAndMarksTheLaterOnesExtended)
{
    struct Case {
        std::uint16_t evdev;
        std::optional<ScanCode> scan;
    };
    // Evdev 73 and 104 both give code 73; the extended flag alone tells the numpad's 9 from
    // PageUp.
    const Case cases[] = {
        {17, ScanCode{17, false}},  // W
        {2, ScanCode{2, false}},    // 1
        {87, ScanCode{87, false}},  // F11
        {88, ScanCode{88, false}},  // F12
        {73, ScanCode{73, false}},  // the numpad's 9
        {104, ScanCode{73, true}},  // PageUp
        {109, ScanCode{81, true}},  // PageDown
        {97, ScanCode{29, true}},   // right Ctrl
        {100, ScanCode{56, true}},  // right Alt
        {125, ScanCode{91, true}},  // left Super
        {126, ScanCode{92, true}},  // right Super
        {0, std::nullopt},
        {89, std::nullopt},
        {240, std::nullopt},
    };
    // A failing row prints its evdev code and the remaining rows still run.
    for (const auto& c : cases)
        EXPECT_EQ(scan_code_of_evdev(c.evdev), c.scan) << c.evdev;
}

} // namespace
} // namespace ombrix::platform::gtk
