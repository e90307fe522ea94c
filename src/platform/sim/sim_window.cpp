/*
 * Keeps a desktop window as plain state in memory. Calls that answer a PlatformResult pass through
 * enter, which checks the thread, records the call and may refuse it; setters change the state
 * only after it agrees. The helpers for tests, restore and fire, write the state directly, and
 * fire is how user events reach the handler. Destroying marks the window dead, tells the handler,
 * has the owner drop it and then lets go of waiting full-screen callbacks, in that order.
 */
#include "platform/sim/sim_window.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ombrix::platform::sim {

namespace {
// Answers any later call once the window is dead, even one given its own failure reason, because
// enter checks this first.
constexpr const char* GONE = "the window is gone";
}

// Keeps references to the screen and the loop, so both must outlive the window.
SimWindow::SimWindow(const WindowOptions& options, const SimScreen& screen, MainLoop& loop,
                     std::function<void(const std::string& label)> on_destroyed)
    : m_label(options.label), m_screen(screen), m_loop(loop), m_on_destroyed(std::move(on_destroyed)),
      m_title(options.title), m_min_size(options.min_inner_size), m_own_theme(options.theme),
      m_visible(options.visible)
{
    auto monitors = screen.monitors();
    Monitor primary = monitors.empty() ? default_sim_monitor() : monitors.front();
    // Options give logical units and the state is in physical pixels: 1280 by 820 at a scale of
    // 1.5 becomes 1920 by 1230.
    m_size = {static_cast<std::int32_t>(std::lround(options.inner_size.width * primary.scale_factor)),
              static_cast<std::int32_t>(std::lround(options.inner_size.height * primary.scale_factor))};
    // Centred in the work area: 1280 wide in an area of 1920 from x = 0 gives x = 320. A window
    // wider than the area gets a negative offset and overhangs both sides equally.
    m_position = {primary.work_area.x + (primary.work_area.width - m_size.width) / 2,
                  primary.work_area.y + (primary.work_area.height - m_size.height) / 2};
}

// The order matters: a call off the main thread aborts unrecorded, while calls refused because the
// window is dead or set to fail are still recorded, so tests see the attempt.
PlatformResult<void> SimWindow::enter(const char* op)
{
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "SimWindow::%s called off the main thread\n", op);
        std::abort();
    }
    m_calls.emplace_back(op);
    if (!m_alive)
        return std::unexpected(std::string(GONE));
    if (auto it = m_failing.find(op); it != m_failing.end())
        return std::unexpected(it->second);
    return {};
}

// The value is worked out by the caller before enter runs, and is thrown away when enter refuses.
template <class T>
PlatformResult<T> SimWindow::query(const char* op, T value)
{
    if (auto entered = enter(op); !entered)
        return std::unexpected(entered.error());
    return value;
}

PlatformResult<PhysicalSize> SimWindow::inner_size() { return query("inner_size", m_size); }
PlatformResult<PhysicalSize> SimWindow::outer_size() { return query("outer_size", m_size); }
PlatformResult<PhysicalPosition> SimWindow::outer_position() { return query("outer_position", m_position); }

PlatformResult<double> SimWindow::scale_factor()
{
    // The monitor is looked up from the current rectangle at each call, so moving the window can
    // change the scale. Off every monitor it is 1.0.
    auto monitor = m_screen.monitor_of({m_position.x, m_position.y, m_size.width, m_size.height});
    return query("scale_factor", monitor ? monitor->scale_factor : 1.0);
}

PlatformResult<std::optional<Monitor>> SimWindow::current_monitor()
{
    return query("current_monitor", m_screen.monitor_of({m_position.x, m_position.y, m_size.width, m_size.height}));
}

PlatformResult<std::vector<Monitor>> SimWindow::available_monitors()
{
    return query("available_monitors", m_screen.monitors());
}

PlatformResult<bool> SimWindow::is_maximized() { return query("is_maximized", m_maximized); }
PlatformResult<bool> SimWindow::is_fullscreen() { return query("is_fullscreen", m_fullscreen); }
PlatformResult<bool> SimWindow::is_minimized() { return query("is_minimized", m_minimized); }
PlatformResult<bool> SimWindow::is_visible() { return query("is_visible", m_visible); }
PlatformResult<bool> SimWindow::is_focused() { return query("is_focused", m_focused); }
// The window's own theme wins; without one it follows the system theme as it is at the time of the
// call.
PlatformResult<Theme> SimWindow::theme() { return query("theme", m_own_theme.value_or(m_screen.system_theme())); }
PlatformResult<std::string> SimWindow::title() { return query("title", m_title); }

// Does not tell the handler; tests send a resized event through fire when they want one. The
// minimum size is not applied here either.
PlatformResult<void> SimWindow::set_size(PhysicalSize size)
{
    auto r = enter("set_size");
    if (r)
        m_size = size;
    return r;
}

PlatformResult<void> SimWindow::set_min_inner_size(std::optional<LogicalSize> size)
{
    auto r = enter("set_min_inner_size");
    if (r)
        m_min_size = size;
    return r;
}

PlatformResult<void> SimWindow::set_position(PhysicalPosition position)
{
    auto r = enter("set_position");
    if (r)
        m_position = position;
    return r;
}

PlatformResult<void> SimWindow::center()
{
    auto r = enter("center");
    if (!r)
        return r;
    auto monitor = m_screen.monitor_of({m_position.x, m_position.y, m_size.width, m_size.height});
    if (!monitor) {
        auto all = m_screen.monitors();
        // With no monitor at all the position stays as it is and the call still succeeds.
        if (all.empty())
            return r;
        monitor = all.front();
    }
    m_position = {monitor->work_area.x + (monitor->work_area.width - m_size.width) / 2,
                  monitor->work_area.y + (monitor->work_area.height - m_size.height) / 2};
    return r;
}

PlatformResult<void> SimWindow::set_fullscreen(bool fullscreen, std::function<void()> shown)
{
    auto r = enter("set_fullscreen");
    if (!r)
        return r;
    // Checked before the comparison below, so even a request for the present state is swallowed.
    // The caller gets success, but the mode does not change and shown is kept without being run.
    if (m_ignore_fullscreen) {
        m_ignored_fullscreen_waits.push_back(std::move(shown));
        return r;
    }
    // Nothing to change, so shown runs at once, before this call returns, and not from the loop.
    if (m_fullscreen == fullscreen) {
        if (shown)
            shown();
        return r;
    }
    // Closed windows live on with the system that owns this loop, so the job may refer to this one; a window
    // destroyed meanwhile never reports.
    m_loop.post([this, fullscreen, shown = std::move(shown)] {
        if (!m_alive)
            return;
        // Set before shown runs, so a callback that asks is_fullscreen gets the new mode.
        m_fullscreen = fullscreen;
        if (shown)
            shown();
    });
    return r;
}

PlatformResult<void> SimWindow::show()
{
    auto r = enter("show");
    if (r)
        m_visible = true;
    return r;
}

PlatformResult<void> SimWindow::hide()
{
    auto r = enter("hide");
    if (r) {
        m_visible = false;
        // A hidden or minimized window gives up the focus. Showing or unminimizing it does not
        // bring that back; set_focus has to be called.
        m_focused = false;
    }
    return r;
}

PlatformResult<void> SimWindow::minimize()
{
    auto r = enter("minimize");
    if (r) {
        m_minimized = true;
        m_focused = false;
    }
    return r;
}

PlatformResult<void> SimWindow::unminimize()
{
    auto r = enter("unminimize");
    if (r)
        m_minimized = false;
    return r;
}

PlatformResult<void> SimWindow::set_focus()
{
    auto r = enter("set_focus");
    if (r)
        m_focused = true;
    return r;
}

PlatformResult<void> SimWindow::start_dragging()
{
    auto r = enter("start_dragging");
    if (r)
        ++m_drags;
    return r;
}

PlatformResult<void> SimWindow::toggle_maximize()
{
    auto r = enter("toggle_maximize");
    if (r)
        m_maximized = !m_maximized;
    return r;
}

PlatformResult<void> SimWindow::set_title(std::string_view title)
{
    auto r = enter("set_title");
    // Copies the text, so the caller's buffer need not outlive the call.
    if (r)
        m_title = title;
    return r;
}

PlatformResult<void> SimWindow::set_theme(std::optional<Theme> theme)
{
    auto r = enter("set_theme");
    if (r)
        m_own_theme = theme;
    return r;
}

PlatformResult<void> SimWindow::set_background_color(Rgba color)
{
    auto r = enter("set_background_color");
    if (r)
        m_background = color;
    return r;
}

PlatformResult<void> SimWindow::destroy()
{
    auto r = enter("destroy");
    if (!r)
        return r;
    // Dead before anyone is told: a handler that calls destroy again is refused, and the owner is
    // told just once.
    m_alive = false;
    m_visible = false;
    WindowEvent event{.kind = WindowEventKind::destroyed};
    // Called directly, because fire no longer reaches the handler of a dead window.
    if (m_handler)
        m_handler(event);
    if (m_on_destroyed)
        m_on_destroyed(m_label);
    // Released only once the window has left the registry: a waiter that hears its request dropped looks
    // the window up to tell "closed" from "overridden".
    m_ignored_fullscreen_waits.clear();
    return r;
}

// Bypasses enter, so it is neither recorded nor stopped by a failure set for "destroy". The check
// for a dead window keeps the owner from being told twice.
void SimWindow::discard()
{
    if (!m_alive)
        return;
    m_alive = false;
    m_visible = false;
    if (m_on_destroyed)
        m_on_destroyed(m_label);
    m_ignored_fullscreen_waits.clear();
}

void SimWindow::set_event_handler(EventHandler handler)
{
    m_handler = std::move(handler);
}

void SimWindow::restore(PhysicalSize size, PhysicalPosition position, bool maximized, bool fullscreen)
{
    m_size = size;
    m_position = position;
    m_maximized = maximized;
    m_fullscreen = fullscreen;
}

// The state changes before the handler runs, so a handler that asks the window sees the new
// values. On a dead window the state still changes but nobody is called.
WindowEvent SimWindow::fire(WindowEvent event)
{
    switch (event.kind) {
    case WindowEventKind::focus_gained:
        m_focused = true;
        break;
    case WindowEventKind::focus_lost:
        m_focused = false;
        break;
    case WindowEventKind::resized:
        m_size = event.size;
        break;
    case WindowEventKind::moved:
        m_position = event.position;
        break;
    default:
        break;
    }
    if (m_alive && m_handler)
        m_handler(event);
    return event;
}

bool SimWindow::request_close()
{
    if (!m_alive)
        return false;
    WindowEvent answered = fire(WindowEvent{.kind = WindowEventKind::close_requested});
    // The handler may have destroyed the window itself; that counts as closed and needs no second
    // destroy. If it prevented the close and the window lives, the answer is false.
    if (answered.prevent_close || !m_alive)
        return !m_alive;
    // False when fail_operation makes "destroy" fail, as the window is then still alive.
    return destroy().has_value();
}

// op must be spelled as the methods pass it to enter; another name matches no call.
void SimWindow::fail_operation(const std::string& op, std::string reason)
{
    if (reason.empty())
        m_failing.erase(op);
    else
        m_failing[op] = std::move(reason);
}

} // namespace ombrix::platform::sim
