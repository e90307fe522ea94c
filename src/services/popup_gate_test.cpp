/*
 * Runs the gate's decision and the refusal log's pause on values set by hand: plain GateFacts for
 * gate_reason, made-up instants for PopupRefusalLog. No application or window is created and no
 * real time passes, so the tests state the order of the reasons and the length of the pause by
 * themselves.
 */
#include "services/popup_gate.h"

#include <gtest/gtest.h>

namespace ombrix {
namespace {

TEST(PopupGate, ReasonsInTheirOrder)
{
    struct Case {
        GateFacts facts;
        std::optional<std::string_view> reason;
    };
    // A base that passes the gate. Rows built on it change one or two facts, and those that change
    // two show which reason wins: put away beats a panel.
    GateFacts active{.on_screen = true, .active = true};
    auto with = [](GateFacts f, auto change) {
        change(f);
        return f;
    };
    const Case cases[] = {
        {active, std::nullopt},
        {with(active, [](auto& f) { f.locked = true; f.popup_focused = true; }), GATE_LOCKED},
        {with(active, [](auto& f) { f.recent = true; }), GATE_TOO_SOON},
        {with(active, [](auto& f) { f.on_screen = false; }), GATE_PUT_AWAY},
        {with(active, [](auto& f) { f.put_away = true; }), GATE_PUT_AWAY},
        {with(active, [](auto& f) { f.overlay_open = true; }), GATE_PANEL},
        {with(active, [](auto& f) { f.overlay_open = true; f.put_away = true; }), GATE_PUT_AWAY},
        {with(active, [](auto& f) { f.active = false; }), GATE_NOT_ON_SCREEN},
        {with(active, [](auto& f) { f.active = false; f.overlay_open = true; }), GATE_PANEL},
        {with(active, [](auto& f) { f.active = false; f.put_away = true; }), GATE_PUT_AWAY},
        // A focused popup of a background service may open, even with the main window away, but not twice
        // within a second.
        {GateFacts{.popup_focused = true}, std::nullopt},
        {GateFacts{.popup_focused = true, .recent = true}, GATE_TOO_SOON},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(gate_reason(cases[i].facts), cases[i].reason) << "case " << i;
}

TEST(PopupGate, RefusalLogNamesEachServiceAndReasonOnceEveryTwoSeconds)
{
    PopupRefusalLog log;
    platform::Clock::Instant t0{};
    using namespace std::chrono_literals;
    EXPECT_TRUE(log.should_log("a", GATE_PANEL, t0));
    // The pause runs from the last written line, not the last question: the line at 2 s passes
    // despite the question at 1 s, and the one at 3 s is then too early.
    EXPECT_FALSE(log.should_log("a", GATE_PANEL, t0 + 1s));
    EXPECT_TRUE(log.should_log("b", GATE_PANEL, t0 + 1s));
    EXPECT_TRUE(log.should_log("a", POPUP_ASLEEP, t0 + 1s));
    EXPECT_TRUE(log.should_log("a", GATE_PANEL, t0 + 2s));
    EXPECT_FALSE(log.should_log("a", GATE_PANEL, t0 + 3s));
    EXPECT_TRUE(log.should_log("a", GATE_PANEL, t0 + 4s));
}

} // namespace
} // namespace ombrix
