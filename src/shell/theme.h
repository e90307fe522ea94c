#pragma once

// The look the user chose (`theme`, `uiZoom`) turned into what the system is told: the window's theme,
// the native menus' theme, the pages' preferred colour scheme, the chrome's zoom with the window's
// minimum size, and the title bar's colours.

#include "platform/webview.h"
#include "platform/window.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix {

class App;

enum class ThemeChoice { light = 0, dark = 1, system = 2 };

// Exactly "light" or "dark"; any other text follows the system.
ThemeChoice theme_from_setting(std::string_view setting);

// The window framework's theme: none follows the system.
std::optional<platform::Theme> platform_theme(ThemeChoice choice);

// What a web view shows behind a page that paints no background of its own, in a window of that theme.
platform::Rgba page_background(platform::Theme theme);

// Gives the window the theme, then (posted to the main thread) its own menu bar when it has one. The
// window framework's error, or the post's. Any thread; waits for the main thread.
platform::PlatformResult<void> set_window_theme(App& app, std::shared_ptr<platform::Window> window, ThemeChoice choice);

// The theme of every native popup menu of the process. Main thread.
platform::PlatformResult<void> set_menu_theme(App& app, ThemeChoice choice);

// Posts the preferred colour scheme of the view's pages; a view that is gone by then is skipped. The
// error when the post fails. Any thread.
platform::PlatformResult<void> set_webview_theme(App& app, std::string webview_label, ThemeChoice choice);

// The chrome's zoom factor, then the window's minimum inner size: 480·z by 400·z logical pixels, z the
// larger of `zoom` and 1. Errors of either are ignored. Any thread; posts to the main thread.
void apply_ui_zoom(App& app, std::shared_ptr<platform::Window> main, std::shared_ptr<platform::WebView> chrome,
                   double zoom);
platform::LogicalSize minimum_window_size(double zoom);

// A backdrop whose luminance is below 128.
bool is_dark_backdrop(platform::Rgba backdrop);

// The title text readable on `backdrop`; unfocused, blended 55 to 45 with the backdrop.
platform::Rgba caption_text_color(platform::Rgba backdrop, bool focused);

// The title bar of the window in the backdrop's colour with a readable text, or the system's own colours
// when the user has title bars drawn in the accent colour. Answers the last part's result. Main thread.
platform::PlatformResult<void> set_caption_colors(App& app, std::string_view window_label, platform::Rgba backdrop,
                                                  bool focused);

} // namespace ombrix
