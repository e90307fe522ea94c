#pragma once

#include "platform/main_loop.h"
#include "platform/window_frame.h"

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace ombrix::platform::sim {

// The window frames of the simulated desktop: records every colour and theme the core asks for.
class SimWindowFrame final : public WindowFrame {
public:
    explicit SimWindowFrame(MainLoop& loop) : m_loop(loop) {}

    PlatformResult<bool> accent_title_bars() override;
    PlatformResult<void> set_caption_color(std::string_view window_label, CaptionPart part,
                                           std::optional<Rgba> color) override;
    PlatformResult<void> set_popup_menu_theme(std::optional<Theme> theme) override;
    PlatformResult<void> set_menu_bar_theme(std::string_view window_label, std::optional<Theme> theme) override;
    PlatformResult<void> set_preferred_color_scheme(std::string_view webview_label,
                                                    std::optional<Theme> theme) override;

    // --- for tests (main thread)

    // What accent_title_bars answers; at first the setting reads as off.
    void set_accent_title_bars(PlatformResult<bool> answer) { m_accent_title_bars = std::move(answer); }

    struct CaptionCall {
        std::string window_label;
        CaptionPart part = CaptionPart::caption;
        std::optional<Rgba> color;
        bool operator==(const CaptionCall&) const = default;
    };
    // Every caption call, in order (failed ones too).
    const std::vector<CaptionCall>& caption_calls() const { return m_caption_calls; }
    const std::vector<std::optional<Theme>>& popup_menu_themes() const { return m_popup_themes; }
    std::optional<std::optional<Theme>> menu_bar_theme(std::string_view window_label) const;
    // The scheme last asked for the view; none when nothing was asked.
    std::optional<std::optional<Theme>> preferred_color_scheme(std::string_view webview_label) const;

    // Later calls of the operation named `op` ("set_caption_color", "set_popup_menu_theme",
    // "set_menu_bar_theme", "set_preferred_color_scheme") fail with `reason`; an empty reason ends that.
    void fail_operation(const std::string& op, std::string reason);

private:
    PlatformResult<void> enter(const char* op) const;

    MainLoop& m_loop;
    PlatformResult<bool> m_accent_title_bars = false;
    std::vector<CaptionCall> m_caption_calls;
    std::vector<std::optional<Theme>> m_popup_themes;
    std::map<std::string, std::optional<Theme>, std::less<>> m_menu_bar_themes;
    std::map<std::string, std::optional<Theme>, std::less<>> m_schemes;
    std::map<std::string, std::string, std::less<>> m_failing;
};

} // namespace ombrix::platform::sim
