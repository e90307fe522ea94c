#pragma once

// The taskbar as GTK can reach it: a window asks for attention through the urgency hint, which docks and
// task lists show their own way; download progress goes to docks through the launcher-entry signal
// (com.canonical.Unity.LauncherEntry), which has no indeterminate bar. Pictures on a taskbar button and the stacking of other programs' windows
// have no portable way on this desktop and answer so.

#include "platform/gtk/desktop_window.h"
#include "platform/taskbar.h"

#include <functional>
#include <memory>

namespace ombrix::platform::gtk {

// Main thread only.
class DesktopTaskbar final : public Taskbar {
public:
    using FindWindow = std::function<std::shared_ptr<DesktopWindow>(std::string_view label)>;
    explicit DesktopTaskbar(FindWindow find) : m_find(std::move(find)) {}

    PlatformResult<void> set_overlay(std::string_view window_label, const RgbaPicture& picture) override;
    PlatformResult<void> remove_overlay(std::string_view window_label) override;
    PlatformResult<void> request_attention(std::string_view window_label, AttentionKind kind) override;
    std::optional<std::string> foreground_class_name() override;
    PlatformResult<WindowsAbove> windows_above(std::string_view window_label, std::size_t limit) override;
    PlatformResult<void> set_progress(std::string_view window_label, ProgressKind kind, int percent) override;

private:
    FindWindow m_find;
};

} // namespace ombrix::platform::gtk
