#pragma once

// The taskbar around the program's windows: the small picture laid over a window's taskbar button, the
// button's flashing, and what a click on the tray icon needs to know of the other windows on the desktop
// (which window is in front, and which cover ours). A backend whose desktop has none of these answers
// with its reason, and the core takes its path for a missing feature.

#include "platform/picture.h"
#include "platform/webview.h"
#include "platform/window.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

enum class AttentionKind {
    none,          // ends a request
    informational, // flashes until the window is brought forward
    critical,      // flashes and keeps flashing while the window is not in front
};

// One top-level window of the desktop as the z-order lists it.
struct DesktopWindow {
    bool own_process = false;
    bool visible = true;
    // None when the system cannot tell whether the window manager hides it.
    std::optional<bool> cloaked;
    bool no_activate = false;
    bool tool_window = false;
    bool topmost = false;
    // The window class's name, at most 64 characters.
    std::string class_name;
    // On the screen; none when it cannot be read.
    std::optional<PhysicalRect> rect;
    bool operator==(const DesktopWindow&) const = default;
};

struct WindowsAbove {
    // The window's own rectangle on the screen; none when it cannot be read.
    std::optional<PhysicalRect> rect;
    // The top-level windows from the top of the z-order downwards, up to the window itself (not included)
    // or the end of the list.
    std::vector<DesktopWindow> above;
};

// The progress bar on a window's taskbar button.
enum class ProgressKind : std::uint8_t { none = 0, indeterminate = 1, normal = 2 };

// Main thread.
class Taskbar {
public:
    virtual ~Taskbar() = default;

    // Lays `picture` (32 by 32 pixels) over the taskbar button of the window labelled `window_label`.
    virtual PlatformResult<void> set_overlay(std::string_view window_label, const RgbaPicture& picture) = 0;
    virtual PlatformResult<void> remove_overlay(std::string_view window_label) = 0;

    virtual PlatformResult<void> request_attention(std::string_view window_label, AttentionKind kind) = 0;

    // The class name of the window in front, cut to 64 characters; none when no window is in front or the
    // system cannot tell.
    virtual std::optional<std::string> foreground_class_name() = 0;

    // What lies above the window labelled `window_label`, at most `limit` windows; the reason when the
    // window has no native window the system can place.
    virtual PlatformResult<WindowsAbove> windows_above(std::string_view window_label, std::size_t limit) = 0;

    // `percent` (0 to 100) matters only for ProgressKind::normal; ProgressKind::none takes the bar away.
    virtual PlatformResult<void> set_progress(std::string_view window_label, ProgressKind kind, int percent)
    {
        (void)window_label;
        (void)kind;
        (void)percent;
        return std::unexpected(not_available_text());
    }

    // While hidden, the taskbar's thumbnail, the task switcher and the desktop peek show the window's icon
    // in place of a live picture of it (a locked window shows nothing of its pages there).
    virtual PlatformResult<void> set_live_preview_hidden(std::string_view window_label, bool hidden)
    {
        (void)window_label;
        (void)hidden;
        return std::unexpected(not_available_text());
    }
};

} // namespace ombrix::platform
