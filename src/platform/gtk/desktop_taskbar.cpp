#include "platform/gtk/desktop_taskbar.h"

namespace ombrix::platform::gtk {

namespace {
constexpr const char* NO_OVERLAY = "this desktop shows no pictures on taskbar buttons";
}

PlatformResult<void> DesktopTaskbar::set_overlay(std::string_view, const RgbaPicture&)
{
    return std::unexpected(std::string(NO_OVERLAY));
}

PlatformResult<void> DesktopTaskbar::remove_overlay(std::string_view)
{
    return std::unexpected(std::string(NO_OVERLAY));
}

PlatformResult<void> DesktopTaskbar::request_attention(std::string_view window_label, AttentionKind kind)
{
    auto window = m_find(window_label);
    if (!window || !window->alive())
        return std::unexpected(std::string("the window is gone"));
    // The hint has no kinds: the desktop keeps it up until the window is brought forward or it is cleared.
    gtk_window_set_urgency_hint(window->native(), kind != AttentionKind::none);
    return {};
}

std::optional<std::string> DesktopTaskbar::foreground_class_name()
{
    return std::nullopt;
}

PlatformResult<WindowsAbove> DesktopTaskbar::windows_above(std::string_view, std::size_t)
{
    return std::unexpected(std::string("this desktop does not tell a program which windows cover its own"));
}

} // namespace ombrix::platform::gtk
