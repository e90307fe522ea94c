/*
 * Stands in for the system's window frames by storing what it is asked to colour or theme, so
 * tests can read it back. Each operation goes through enter, which aborts off the main thread and
 * can answer a failure set by a test. Caption calls and popup themes are kept as lists, while menu
 * bars and web views keep just the latest theme for each label.
 */
#include "platform/sim/sim_window_frame.h"

#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

PlatformResult<void> SimWindowFrame::enter(const char* op) const
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimWindowFrame::%s called off the main thread\n", op);
        std::abort();
    }
    if (auto it = m_failing.find(op); it != m_failing.end())
        return std::unexpected(it->second);
    return {};
}

// enter serves here for its thread check alone; its answer is dropped, so an error has to come
// from set_accent_title_bars.
PlatformResult<bool> SimWindowFrame::accent_title_bars()
{
    (void)enter("accent_title_bars");
    return m_accent_title_bars;
}

PlatformResult<void> SimWindowFrame::set_caption_color(std::string_view window_label, CaptionPart part,
                                                       std::optional<Rgba> color)
{
    auto entered = enter("set_caption_color");
    // Recorded whatever enter answered, unlike the themes below, which are kept only on success.
    m_caption_calls.push_back({std::string(window_label), part, color});
    return entered;
}

PlatformResult<void> SimWindowFrame::set_popup_menu_theme(std::optional<Theme> theme)
{
    auto entered = enter("set_popup_menu_theme");
    if (entered)
        m_popup_themes.push_back(theme);
    return entered;
}

PlatformResult<void> SimWindowFrame::set_menu_bar_theme(std::string_view window_label, std::optional<Theme> theme)
{
    auto entered = enter("set_menu_bar_theme");
    if (entered)
        m_menu_bar_themes.insert_or_assign(std::string(window_label), theme);
    return entered;
}

PlatformResult<void> SimWindowFrame::set_preferred_color_scheme(std::string_view webview_label,
                                                                std::optional<Theme> theme)
{
    auto entered = enter("set_preferred_color_scheme");
    if (entered)
        m_schemes.insert_or_assign(std::string(webview_label), theme);
    return entered;
}

// Two levels of none: the outer one means no theme was ever set for this label, the inner one that
// it was set to no theme.
std::optional<std::optional<Theme>> SimWindowFrame::menu_bar_theme(std::string_view window_label) const
{
    auto it = m_menu_bar_themes.find(window_label);
    if (it == m_menu_bar_themes.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::optional<Theme>> SimWindowFrame::preferred_color_scheme(std::string_view webview_label) const
{
    auto it = m_schemes.find(webview_label);
    if (it == m_schemes.end())
        return std::nullopt;
    return it->second;
}

void SimWindowFrame::fail_operation(const std::string& op, std::string reason)
{
    if (reason.empty())
        m_failing.erase(op);
    else
        m_failing[op] = std::move(reason);
}

} // namespace ombrix::platform::sim
