#pragma once

// What the system draws around and for the program's windows, beyond the window's own theme: the colours
// of a window's title bar, the theme of native menus, and the colour scheme web pages are told to prefer.
// Each call answers the backend's reason when its desktop cannot do it; callers then leave the system's
// own look in place.

#include "platform/window.h"

#include <optional>
#include <string_view>

namespace ombrix::platform {

enum class CaptionPart { caption, border, text };

// Main thread.
class WindowFrame {
public:
    virtual ~WindowFrame() = default;

    // Whether the user has the system draw title bars in the accent colour; the reason when that setting
    // cannot be read.
    virtual PlatformResult<bool> accent_title_bars() = 0;

    // Colours one part of the title bar of the window labelled `window_label`; none gives the part back
    // to the system's own colour.
    virtual PlatformResult<void> set_caption_color(std::string_view window_label, CaptionPart part,
                                                   std::optional<Rgba> color) = 0;

    // The theme of every native popup menu of the process (the tray menu among them); none follows the
    // system.
    virtual PlatformResult<void> set_popup_menu_theme(std::optional<Theme> theme) = 0;

    // The theme of the window's own menu bar; success without effect when the window has none.
    virtual PlatformResult<void> set_menu_bar_theme(std::string_view window_label, std::optional<Theme> theme) = 0;

    // The colour scheme that the pages of the web view labelled `webview_label` are told to prefer (their
    // `prefers-color-scheme`); none follows the system.
    virtual PlatformResult<void> set_preferred_color_scheme(std::string_view webview_label,
                                                            std::optional<Theme> theme) = 0;
};

} // namespace ombrix::platform
