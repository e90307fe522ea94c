#pragma once

#include "platform/gtk/appearance.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/main_loop.h"
#include "platform/window.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::gtk {

// A GtkWindow whose client area is one GtkOverlay, the stage: web views are laid on it at their bounds, the
// latest on top. GTK works in logical pixels; physical ones are those times the window's scale factor.
// Every call is made on the main thread (anything else aborts, as a broken invariant).
class DesktopWindow final : public Window, public std::enable_shared_from_this<DesktopWindow> {
public:
    DesktopWindow(const WindowOptions& options, MainLoop& loop, Appearance& appearance,
                  std::function<void(const std::string& label)> on_destroyed);
    ~DesktopWindow() override;

    const std::string& label() const override { return m_label; }
    bool alive() const override { return m_alive; }

    PlatformResult<PhysicalSize> inner_size() override;
    PlatformResult<PhysicalSize> outer_size() override;
    PlatformResult<PhysicalPosition> outer_position() override;
    PlatformResult<double> scale_factor() override;
    PlatformResult<std::optional<Monitor>> current_monitor() override;
    PlatformResult<std::vector<Monitor>> available_monitors() override;
    PlatformResult<bool> is_maximized() override;
    PlatformResult<bool> is_fullscreen() override;
    PlatformResult<bool> is_minimized() override;
    PlatformResult<bool> is_visible() override;
    PlatformResult<bool> is_focused() override;
    PlatformResult<Theme> theme() override;
    PlatformResult<std::string> title() override;

    PlatformResult<void> set_size(PhysicalSize size) override;
    PlatformResult<void> set_min_inner_size(std::optional<LogicalSize> size) override;
    PlatformResult<void> set_position(PhysicalPosition position) override;
    PlatformResult<void> center() override;
    PlatformResult<void> show() override;
    PlatformResult<void> hide() override;
    PlatformResult<void> minimize() override;
    PlatformResult<void> unminimize() override;
    // Answered by the window-state event that shows the change. A window manager that does not offer full
    // screen is refused at once, since it would never answer.
    PlatformResult<void> set_fullscreen(bool fullscreen, std::function<void()> shown) override;
    PlatformResult<void> set_focus() override;
    PlatformResult<void> start_dragging() override;
    PlatformResult<void> toggle_maximize() override;
    PlatformResult<void> set_title(std::string_view title) override;
    PlatformResult<void> set_theme(std::optional<Theme> theme) override;
    PlatformResult<void> set_background_color(Rgba color) override;
    PlatformResult<void> destroy() override;

    void set_event_handler(EventHandler handler) override;

    // --- for the backend (main thread)

    GtkOverlay* stage() const { return GTK_OVERLAY(m_stage); }
    GtkWindow* native() const { return GTK_WINDOW(m_window.get()); }
    // The system's theme changed: a theme_changed event.
    void system_theme_changed(Theme theme);
    // Gone without events, as in the clean-up before the process ends.
    void discard();

private:
    PlatformResult<void> enter(const char* op) const;
    int scale() const;
    void fire(WindowEvent& event);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static void on_stage_allocated(GtkWidget*, GdkRectangle*, gpointer self);
    static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
    static void on_active(GObject*, GParamSpec*, gpointer self);
    static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);

    std::string m_label;
    MainLoop& m_loop;
    Appearance& m_appearance;
    std::function<void(const std::string&)> m_on_destroyed;
    EventHandler m_handler;
    bool m_alive = true;
    std::optional<Theme> m_own_theme;
    GdkWindowState m_state = GdkWindowState(0);
    struct FullscreenWait {
        bool fullscreen;
        std::function<void()> shown;
    };
    std::vector<FullscreenWait> m_fullscreen_waits;
    PhysicalSize m_last_size;
    std::optional<PhysicalPosition> m_last_position;
    int m_last_scale = 1;

    GObjectPtr<GtkWidget> m_window;
    GtkWidget* m_stage = nullptr; // owned by the window
    GObjectPtr<GtkCssProvider> m_background;
    SignalConnection m_delete, m_destroy, m_configure, m_allocated, m_scale, m_active, m_window_state;
};

} // namespace ombrix::platform::gtk
