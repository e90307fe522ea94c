/*
 * Converts the chosen theme and zoom into calls on windows, web views and the desktop's window
 * frame. Work meant for the main thread is posted to the event loop, so success there means that
 * the task was accepted, not that it has run. The caption path runs directly: it reads the accent
 * setting, logs a changed reading, picks a readable text colour and sets the three parts in turn.
 */
#include "shell/theme.h"

#include "base/log.h"
#include "platform/window_frame.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/tray_values.h"

#include <fmt/format.h>

#include <algorithm>

namespace ombrix {

namespace {

constexpr std::string_view NO_FRAME = "this desktop does not theme its window frames";
constexpr std::string_view LOOP_GONE = "the event loop has ended";

std::expected<void, std::string> set_webview_zoom(App& app, std::shared_ptr<platform::WebView> view, double zoom)
{
    if (!view)
        return std::unexpected(std::string("the web view is gone"));
    // The engine's own refusal is dropped: the page keeps its zoom.
    if (!app.loop().post([view = std::move(view), zoom] { (void)view->set_zoom(zoom); }))
        return std::unexpected(std::string(LOOP_GONE));
    return {};
}

} // namespace

ThemeChoice theme_from_setting(std::string_view setting)
{
    if (setting == "light")
        return ThemeChoice::light;
    if (setting == "dark")
        return ThemeChoice::dark;
    return ThemeChoice::system;
}

std::optional<platform::Theme> platform_theme(ThemeChoice choice)
{
    switch (choice) {
    case ThemeChoice::light:
        return platform::Theme::light;
    case ThemeChoice::dark:
        return platform::Theme::dark;
    case ThemeChoice::system:
        // The system choice leaves the switch and returns no theme.
        break;
    }
    return std::nullopt;
}

platform::Rgba page_background(platform::Theme theme)
{
    if (theme == platform::Theme::dark)
        return platform::Rgba{22, 22, 25, 255};
    return platform::Rgba{255, 255, 255, 255};
}

platform::PlatformResult<void> set_window_theme(App& app, std::shared_ptr<platform::Window> window, ThemeChoice choice)
{
    auto theme = platform_theme(choice);
    // The result has two layers: the outer one tells whether the main thread ran the call, the
    // inner one holds the window's own answer.
    auto set = on_main(app, [window, theme] { return window->set_theme(theme); });
    if (!set)
        return std::unexpected(std::string(set.error() == platform::CallError::timeout ? "the main thread did not answer"
                                                                                       : LOOP_GONE));
    // A window that refuses the theme ends the work here, so its menu bar isn't given a different
    // look.
    if (!*set)
        return *set;
    // The label is copied now and the frame is looked up when the task runs. A menu bar error is
    // dropped.
    bool posted = app.loop().post([&app, label = window->label(), theme] {
        if (auto* frame = app.system().window_frame())
            (void)frame->set_menu_bar_theme(label, theme);
    });
    if (!posted)
        return std::unexpected(std::string(LOOP_GONE));
    return {};
}

platform::PlatformResult<void> set_menu_theme(App& app, ThemeChoice choice)
{
    auto* frame = app.system().window_frame();
    if (!frame)
        return std::unexpected(std::string(NO_FRAME));
    return frame->set_popup_menu_theme(platform_theme(choice));
}

platform::PlatformResult<void> set_webview_theme(App& app, std::string webview_label, ThemeChoice choice)
{
    // The view is searched by label inside the task, since it may close between the post and the
    // run.
    bool posted = app.loop().post([&app, label = std::move(webview_label), theme = platform_theme(choice)] {
        auto* frame = app.system().window_frame();
        if (!frame || !app.system().webview(label))
            return;
        (void)frame->set_preferred_color_scheme(label, theme);
    });
    if (!posted)
        return std::unexpected(std::string(LOOP_GONE));
    return {};
}

platform::LogicalSize minimum_window_size(double zoom)
{
    // Zooming out doesn't shrink the minimum: 0.8 counts as 1 and gives 480 by 400, while 1.25
    // gives 600 by 500.
    double z = std::max(zoom, 1.0);
    return {MAIN_MIN_WIDTH * z, MAIN_MIN_HEIGHT * z};
}

void apply_ui_zoom(App& app, std::shared_ptr<platform::Window> main, std::shared_ptr<platform::WebView> chrome,
                   double zoom)
{
    (void)set_webview_zoom(app, std::move(chrome), zoom);
    // Posted even when the zoom could not be, so one failure doesn't block the other. The task
    // dereferences the window, so the caller must pass one.
    app.loop().post([main = std::move(main), size = minimum_window_size(zoom)] { (void)main->set_min_inner_size(size); });
}

bool is_dark_backdrop(platform::Rgba c)
{
    // The weights add up to 1, so the result stays on the 0 to 255 scale. For 127, 128, 128 it is
    // about 127.8, which is just dark.
    return 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue < 128.0;
}

platform::Rgba caption_text_color(platform::Rgba backdrop, bool focused)
{
    platform::Rgba text = is_dark_backdrop(backdrop) ? platform::Rgba{240, 240, 242} : platform::Rgba{24, 24, 27};
    if (focused)
        return text;
    auto blend = [](int text_channel, int backdrop_channel) {
        // Eleven twentieths text and nine twentieths backdrop; adding 10 before the division
        // rounds to the nearest value. Text 24 on 255 gives (264 + 2295 + 10) / 20 = 128.
        return static_cast<std::uint8_t>((11 * text_channel + 9 * backdrop_channel + 10) / 20);
    };
    return {blend(text.red, backdrop.red), blend(text.green, backdrop.green), blend(text.blue, backdrop.blue)};
}

platform::PlatformResult<void> set_caption_colors(App& app, std::string_view window_label, platform::Rgba backdrop,
                                                  bool focused)
{
    auto* frame = app.system().window_frame();
    // A desktop without a frame counts as a failed read, so it passes through the same comparison
    // and log below.
    auto read = frame ? frame->accent_title_bars() : platform::PlatformResult<bool>(std::unexpected(std::string(NO_FRAME)));
    bool read_ok = read.has_value();
    // A failed read means no accent, which selects our own colours.
    bool accent = read_ok && *read;
    {
        auto& values = tray_values(app);
        std::lock_guard lock(values.caption_accent_mutex);
        // The last reading is kept under its mutex, so repeated calls log only when the outcome or
        // the value differs.
        if (read_ok != values.caption_read_ok || accent != values.caption_accent) {
            log_line(fmt::format("caption: accent titlebar read {}, {}", read_ok ? "ok" : "failed",
                                 accent ? "system accent" : "own colours"));
            values.caption_read_ok = read_ok;
            values.caption_accent = accent;
        }
    }
    if (!frame)
        return std::unexpected(std::string(NO_FRAME));

    backdrop.alpha = 255;
    auto text = caption_text_color(backdrop, focused);
    // No colour hands the part back to the system.
    auto own = [accent](platform::Rgba colour) { return accent ? std::nullopt : std::optional(colour); };
    // Each part is set whatever became of the one before.
    (void)frame->set_caption_color(window_label, platform::CaptionPart::caption, own(backdrop));
    (void)frame->set_caption_color(window_label, platform::CaptionPart::border, std::nullopt);
    // The text's result is the one returned; errors from the caption and border are dropped.
    return frame->set_caption_color(window_label, platform::CaptionPart::text, own(text));
}

} // namespace ombrix
