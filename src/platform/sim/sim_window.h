#pragma once

#include "platform/main_loop.h"
#include "platform/sim/sim_screen.h"
#include "platform/window.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::platform::sim {

// A window of the simulated desktop. Its frame adds nothing: the outer size is the inner size. Calls off
// the main thread abort, as they would be a broken invariant of the core.
class SimWindow final : public Window {
public:
    SimWindow(const WindowOptions& options, const SimScreen& screen, MainLoop& loop,
              std::function<void(const std::string& label)> on_destroyed);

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
    // The simulated window manager makes the change in a job of the main loop, as a real one answers later.
    PlatformResult<void> set_fullscreen(bool fullscreen, std::function<void()> shown) override;
    PlatformResult<void> set_focus() override;
    PlatformResult<void> start_dragging() override;
    PlatformResult<void> toggle_maximize() override;
    PlatformResult<void> set_title(std::string_view title) override;
    PlatformResult<void> set_theme(std::optional<Theme> theme) override;
    PlatformResult<void> set_background_color(Rgba color) override;
    PlatformResult<void> destroy() override;

    void set_event_handler(EventHandler handler) override;

    // --- for tests (main thread)

    // How often a drag of the window was started.
    int drags_started() const { return m_drags; }

    // What a window-state store restored before the window was first shown.
    void restore(PhysicalSize size, PhysicalPosition position, bool maximized, bool fullscreen);

    // Hands `event` to the handler; answers it as the handler left it.
    WindowEvent fire(WindowEvent event);
    // The user's close: a close request, and when nobody prevented it, the window is destroyed. Answers
    // whether it was destroyed.
    bool request_close();
    // Gone without a close request or events, as in the clean-up before the process ends.
    void discard();

    // Every later call of the operation named `op` ("show", "minimize", "set_background_color", ...)
    // fails with `reason`; an empty reason ends that.
    void fail_operation(const std::string& op, std::string reason);

    // While set, requests for full screen are taken but never carried out, as by a window manager that
    // ignores them.
    void ignore_fullscreen_requests(bool ignore) { m_ignore_fullscreen = ignore; }

    std::optional<Theme> own_theme() const { return m_own_theme; }
    std::optional<Rgba> background() const { return m_background; }
    std::optional<LogicalSize> min_inner_size() const { return m_min_size; }
    // Calls made, in order, by operation name.
    const std::vector<std::string>& calls() const { return m_calls; }

private:
    PlatformResult<void> enter(const char* op);
    template <class T>
    PlatformResult<T> query(const char* op, T value);

    std::string m_label;
    const SimScreen& m_screen;
    MainLoop& m_loop;
    std::function<void(const std::string&)> m_on_destroyed;
    EventHandler m_handler;
    bool m_alive = true;
    std::string m_title;
    PhysicalSize m_size;
    PhysicalPosition m_position;
    std::optional<LogicalSize> m_min_size;
    std::optional<Theme> m_own_theme;
    std::optional<Rgba> m_background;
    bool m_visible = false;
    bool m_minimized = false;
    bool m_maximized = false;
    int m_drags = 0;
    bool m_fullscreen = false;
    bool m_focused = false;
    bool m_ignore_fullscreen = false;
    std::vector<std::function<void()>> m_ignored_fullscreen_waits; // kept: they neither run nor end
    std::map<std::string, std::string, std::less<>> m_failing;
    std::vector<std::string> m_calls;
};

} // namespace ombrix::platform::sim
