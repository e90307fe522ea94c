/*
 * Runs one GTK 3 toplevel window: requests come in as method calls, mostly in physical pixels, are
 * turned into GTK's logical ones, and what GTK reports back goes out as WindowEvents through a
 * single handler. Requests that return a PlatformResult first pass enter(), which checks the
 * thread and that the window still exists. The signal callbacks remember the last position, size,
 * scale and window state, to drop repeats and to answer the full-screen and minimized queries. A
 * window ends either through on_destroy, which fires a last event and tells the owner, or through
 * discard(), which does neither.
 */
#include "platform/gtk/desktop_window.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ombrix::platform::gtk {

namespace {

constexpr const char* GONE = "the window is gone";
constexpr const char* NO_FULLSCREEN = "the window manager does not offer full screen";

// Scales the origin as well as the size: {100, 50, 800, 600} at scale 2 becomes {200, 100, 1600,
// 1200}.
PhysicalRect physical(const GdkRectangle& r, int scale)
{
    return PhysicalRect{r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

// The index counts from 0 and serves only the fallback name: a monitor without a model, null or
// empty, at index 0 is called "monitor 1".
Monitor monitor_of(GdkMonitor* monitor, int index)
{
    Monitor m;
    const char* model = gdk_monitor_get_model(monitor);
    m.name = model && *model ? model : "monitor " + std::to_string(index + 1);
    int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    m.rect = physical(geometry, scale);
    m.work_area = physical(work, scale);
    m.scale_factor = scale;
    return m;
}

// Finds the number GDK lists the monitor under, so that current_monitor() and available_monitors()
// give a nameless monitor the same fallback name. A monitor not in the list counts as 0.
int index_of(GdkDisplay* display, GdkMonitor* monitor)
{
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i)
        if (gdk_display_get_monitor(display, i) == monitor)
            return i;
    return 0;
}

// Rounds down, also below zero, where integer division would round towards zero: at scale 2, 1601
// gives 800 and -3 gives -2, not -1. The scale must not be 0, which scale() sees to.
int logical(std::int32_t physical_value, int scale)
{
    return static_cast<int>(std::floor(static_cast<double>(physical_value) / scale));
}

} // namespace

// The stage has to exist before set_min_inner_size(), which puts the minimum on it, and the
// signals are connected before the window is shown, so that the callbacks see its first
// allocation.
DesktopWindow::DesktopWindow(const WindowOptions& options, MainLoop& loop, Appearance& appearance,
                             std::function<void(const std::string& label)> on_destroyed)
    : m_label(options.label), m_loop(loop), m_appearance(appearance), m_on_destroyed(std::move(on_destroyed))
{
    // GTK keeps toplevels alive by itself; our reference keeps the pointer valid after a destroy.
    m_window = GObjectPtr<GtkWidget>::share(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* window = native();
    gtk_window_set_title(window, options.title.c_str());
    // The requested size is already logical, so no scale is applied. 640.5 rounds to 641; 0.2
    // rounds to 0 and is raised to 1.
    gtk_window_set_default_size(window, std::max(1, static_cast<int>(std::lround(options.inner_size.width))),
                                std::max(1, static_cast<int>(std::lround(options.inner_size.height))));

    m_stage = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window), m_stage);
    gtk_widget_show(m_stage);
    if (options.min_inner_size)
        (void)set_min_inner_size(options.min_inner_size);

    // Kept for theme() to report. Without an own theme the Appearance, which is shared, is left as
    // it is.
    m_own_theme = options.theme;
    if (options.theme)
        m_appearance.apply_own_theme(options.theme);

    // The callbacks get a raw this as their data. discard() cuts these connections before it
    // destroys the widget, so none of them runs on its behalf.
    m_delete = SignalConnection(window, "delete-event", G_CALLBACK(&DesktopWindow::on_delete), this);
    m_destroy = SignalConnection(window, "destroy", G_CALLBACK(&DesktopWindow::on_destroy), this);
    m_configure = SignalConnection(window, "configure-event", G_CALLBACK(&DesktopWindow::on_configure), this);
    // Sizes are watched on the stage, not on the window, because the stage's allocation is the
    // client area that the resized event reports.
    m_allocated = SignalConnection(m_stage, "size-allocate", G_CALLBACK(&DesktopWindow::on_stage_allocated), this);
    m_scale = SignalConnection(window, "notify::scale-factor", G_CALLBACK(&DesktopWindow::on_scale_factor), this);
    m_active = SignalConnection(window, "notify::is-active", G_CALLBACK(&DesktopWindow::on_active), this);
    m_window_state =
        SignalConnection(window, "window-state-event", G_CALLBACK(&DesktopWindow::on_state), this);
    // The starting value for on_scale_factor, which stays silent while the scale equals it.
    m_last_scale = scale();

    // No handler is set yet, so events raised in here end in fire() before it reaches
    // shared_from_this(), which would throw inside a constructor.
    if (options.visible)
        gtk_widget_show(m_window.get());
}

// Uses discard() and not destroy(): the last shared_ptr is gone by now, and the shared_from_this()
// in on_destroy would throw.
DesktopWindow::~DesktopWindow()
{
    // Handles may be let go of on any thread; the widget then stays with GTK's own reference until the
    // window is destroyed on the main thread.
    if (m_alive && m_loop.on_main_thread())
        discard();
}

// The gate in front of the widget calls: a caller returns the error before it touches m_window. op
// only names the method in the abort message.
PlatformResult<void> DesktopWindow::enter(const char* op) const
{
    // Tested before m_alive, so that the flag is not read from another thread and a wrong thread
    // aborts even when the window is gone.
    if (!m_loop.on_main_thread()) {
        std::fprintf(stderr, "DesktopWindow::%s called off the main thread\n", op);
        std::abort();
    }
    if (!m_alive)
        return std::unexpected(std::string(GONE));
    return {};
}

// At least 1, since logical() divides by it and the size and position queries multiply by it.
int DesktopWindow::scale() const
{
    return std::max(1, gtk_widget_get_scale_factor(m_window.get()));
}

// Also answers before the window is shown, when GTK gives the default size. A window of 640 by 480
// at scale 2 answers 1280 by 960.
PlatformResult<PhysicalSize> DesktopWindow::inner_size()
{
    if (auto r = enter("inner_size"); !r)
        return std::unexpected(r.error());
    int w = 0, h = 0;
    gtk_window_get_size(native(), &w, &h);
    return PhysicalSize{w * scale(), h * scale()};
}

// The frame extents include the window manager's decorations. They need a GdkWindow, so before the
// window is realized the inner size stands in.
PlatformResult<PhysicalSize> DesktopWindow::outer_size()
{
    if (auto r = enter("outer_size"); !r)
        return std::unexpected(r.error());
    GdkWindow* gdk = gtk_widget_get_window(m_window.get());
    if (!gtk_widget_get_realized(m_window.get()) || !gdk)
        return inner_size();
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return PhysicalSize{frame.width * scale(), frame.height * scale()};
}

// Reads the same source as on_configure, so this answer and the position in a moved event are
// computed alike.
PlatformResult<PhysicalPosition> DesktopWindow::outer_position()
{
    if (auto r = enter("outer_position"); !r)
        return std::unexpected(r.error());
    int x = 0, y = 0;
    gtk_window_get_position(native(), &x, &y);
    return PhysicalPosition{x * scale(), y * scale()};
}

PlatformResult<double> DesktopWindow::scale_factor()
{
    if (auto r = enter("scale_factor"); !r)
        return std::unexpected(r.error());
    return static_cast<double>(scale());
}

// Has three outcomes: an error when the window is gone, an empty optional when GDK finds no
// monitor, or the monitor. Unrealized at 100, 60 with 640 by 480, the window is looked up at the
// point 420, 300.
PlatformResult<std::optional<Monitor>> DesktopWindow::current_monitor()
{
    if (auto r = enter("current_monitor"); !r)
        return std::unexpected(r.error());
    GdkDisplay* display = gtk_widget_get_display(m_window.get());
    GdkMonitor* monitor = nullptr;
    GdkWindow* gdk = gtk_widget_get_window(m_window.get());
    if (gtk_widget_get_realized(m_window.get()) && gdk) {
        monitor = gdk_display_get_monitor_at_window(display, gdk);
    } else {
        // Not on screen yet: the monitor under the middle of where it will appear.
        int x = 0, y = 0, w = 0, h = 0;
        gtk_window_get_position(native(), &x, &y);
        gtk_window_get_size(native(), &w, &h);
        monitor = gdk_display_get_monitor_at_point(display, x + w / 2, y + h / 2);
    }
    if (!monitor)
        return std::optional<Monitor>();
    return std::optional<Monitor>(monitor_of(monitor, index_of(display, monitor)));
}

PlatformResult<std::vector<Monitor>> DesktopWindow::available_monitors()
{
    if (auto r = enter("available_monitors"); !r)
        return std::unexpected(r.error());
    GdkDisplay* display = gtk_widget_get_display(m_window.get());
    std::vector<Monitor> monitors;
    int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i)
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
            monitors.push_back(monitor_of(monitor, i));
    return monitors;
}

PlatformResult<bool> DesktopWindow::is_maximized()
{
    if (auto r = enter("is_maximized"); !r)
        return std::unexpected(r.error());
    return static_cast<bool>(gtk_window_is_maximized(native()));
}

// GTK 3 has no getter for full screen, so this answers from the state on_state stored last. After
// set_fullscreen() it keeps the old answer until the state event arrives.
PlatformResult<bool> DesktopWindow::is_fullscreen()
{
    if (auto r = enter("is_fullscreen"); !r)
        return std::unexpected(r.error());
    return (m_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// Comes from the stored state too, and is false until a first state event says otherwise.
PlatformResult<bool> DesktopWindow::is_minimized()
{
    if (auto r = enter("is_minimized"); !r)
        return std::unexpected(r.error());
    return (m_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

// Reports the flag that show() and hide() set, so a minimized window still counts as visible.
PlatformResult<bool> DesktopWindow::is_visible()
{
    if (auto r = enter("is_visible"); !r)
        return std::unexpected(r.error());
    return static_cast<bool>(gtk_widget_get_visible(m_window.get()));
}

PlatformResult<bool> DesktopWindow::is_focused()
{
    if (auto r = enter("is_focused"); !r)
        return std::unexpected(r.error());
    return static_cast<bool>(gtk_window_is_active(native()));
}

PlatformResult<Theme> DesktopWindow::theme()
{
    if (auto r = enter("theme"); !r)
        return std::unexpected(r.error());
    return m_own_theme.value_or(m_appearance.system_theme());
}

// GTK returns null when no title is set, and a std::string must not be built from null.
PlatformResult<std::string> DesktopWindow::title()
{
    if (auto r = enter("title"); !r)
        return std::unexpected(r.error());
    const char* title = gtk_window_get_title(native());
    return std::string(title ? title : "");
}

// Only asks for the size; the resized event follows when the stage gets its new allocation. At
// scale 2, 801 by 600 asks for 400 by 300, and a width of 1 becomes 0 and is raised to 1, because
// GTK wants positive sizes.
PlatformResult<void> DesktopWindow::set_size(PhysicalSize size)
{
    auto r = enter("set_size");
    if (r)
        gtk_window_resize(native(), std::max(1, logical(size.width, scale())),
                          std::max(1, logical(size.height, scale())));
    return r;
}

// Takes logical pixels, so no scale is applied. Fractions round up to keep the minimum from
// falling below the request: 400.2 becomes 401. Without a size, -1 lifts the limit.
PlatformResult<void> DesktopWindow::set_min_inner_size(std::optional<LogicalSize> size)
{
    auto r = enter("set_min_inner_size");
    if (!r)
        return r;
    // The stage refuses to be smaller, and the window cannot shrink below its only child.
    if (size)
        gtk_widget_set_size_request(m_stage, static_cast<int>(std::ceil(size->width)),
                                    static_cast<int>(std::ceil(size->height)));
    else
        gtk_widget_set_size_request(m_stage, -1, -1);
    return r;
}

// Has no lower bound, unlike set_size(), so negative coordinates pass through. The window manager
// may still place the window elsewhere.
PlatformResult<void> DesktopWindow::set_position(PhysicalPosition position)
{
    auto r = enter("set_position");
    if (r)
        gtk_window_move(native(), logical(position.x, scale()), logical(position.y, scale()));
    return r;
}

PlatformResult<void> DesktopWindow::center()
{
    auto r = enter("center");
    if (!r)
        return r;
    // Both come in physical pixels, so the sum is done in them and only the result is made
    // logical. If either is missing the window stays where it is and the call still succeeds.
    auto monitor = current_monitor();
    auto size = outer_size();
    if (!monitor || !*monitor || !size)
        return r;
    int s = scale();
    const PhysicalRect& work = (*monitor)->work_area;
    // In a work area of 1280 by 1024 at 0, 0, a window of 400 by 300 goes to 440, 362.
    int x = work.x + (work.width - size->width) / 2;
    int y = work.y + (work.height - size->height) / 2;
    // A window larger than the work area would start outside it: 1200 wide in 1000 gives -100. The
    // clamp puts it at the area's left or top edge instead.
    gtk_window_move(native(), logical(std::max(x, work.x), s), logical(std::max(y, work.y), s));
    return r;
}

PlatformResult<void> DesktopWindow::show()
{
    auto r = enter("show");
    if (r)
        gtk_widget_show(m_window.get());
    return r;
}

PlatformResult<void> DesktopWindow::hide()
{
    auto r = enter("hide");
    if (r)
        gtk_widget_hide(m_window.get());
    return r;
}

// Returns once the request is made; is_minimized() changes when on_state receives the new state.
PlatformResult<void> DesktopWindow::minimize()
{
    auto r = enter("minimize");
    if (r)
        gtk_window_iconify(native());
    return r;
}

PlatformResult<void> DesktopWindow::unminimize()
{
    auto r = enter("unminimize");
    if (r)
        gtk_window_deiconify(native());
    return r;
}

PlatformResult<void> DesktopWindow::set_fullscreen(bool fullscreen, std::function<void()> shown)
{
    auto r = enter("set_fullscreen");
    if (!r)
        return r;
    // No state event would follow for a state the window already has, so shown runs here, before
    // the call returns.
    if (((m_state & GDK_WINDOW_STATE_FULLSCREEN) != 0) == fullscreen) {
        if (shown)
            shown();
        return r;
    }
    GdkScreen* screen = gtk_widget_get_screen(m_window.get());
#ifdef GDK_WINDOWING_X11
    // On X the window manager carries the request out; one that does not name the hint ignores it.
    if (GDK_IS_X11_SCREEN(screen) &&
        !gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN")))
        return std::unexpected(std::string(NO_FULLSCREEN));
#else
    (void)screen;
#endif
    // A later request overrides the opposite one, which is then never seen.
    std::erase_if(m_fullscreen_waits, [&](const FullscreenWait& w) { return w.fullscreen != fullscreen; });
    // Queued before GTK is asked, so that a state event during the call finds it. Requests for the
    // same state collect and are answered together by one event; those erased above are dropped
    // without being called.
    m_fullscreen_waits.push_back({fullscreen, std::move(shown)});
    if (fullscreen)
        gtk_window_fullscreen(native());
    else
        gtk_window_unfullscreen(native());
    return r;
}

// Presenting also shows a hidden window, so this does more than move the focus.
PlatformResult<void> DesktopWindow::set_focus()
{
    auto r = enter("set_focus");
    if (r)
        gtk_window_present(native());
    return r;
}

PlatformResult<void> DesktopWindow::start_dragging()
{
    auto r = enter("start_dragging");
    if (!r)
        return r;
    // The page's press reached us as a message, not as a GDK event: the move starts from where the pointer is
    // now, with the primary button held.
    GdkDisplay* display = gtk_widget_get_display(m_window.get());
    // Each lookup may come back null and the next one depends on it, so a display without a seat
    // or pointer ends in the error below.
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer || !gtk_widget_get_realized(m_window.get()))
        return std::unexpected(std::string("the window cannot be dragged: no pointer"));
    int x = 0;
    int y = 0;
    // These are root coordinates in logical pixels, as the drag call expects, so they are not
    // scaled.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(native(), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    return r;
}

PlatformResult<void> DesktopWindow::toggle_maximize()
{
    auto r = enter("toggle_maximize");
    if (!r)
        return r;
    if (gtk_window_is_maximized(native()))
        gtk_window_unmaximize(native());
    else
        gtk_window_maximize(native());
    return r;
}

// A string_view need not end in a null character, which GTK relies on, hence the copy.
PlatformResult<void> DesktopWindow::set_title(std::string_view title)
{
    auto r = enter("set_title");
    if (r)
        gtk_window_set_title(native(), std::string(title).c_str());
    return r;
}

// Clearing the theme with nullopt makes theme() fall back to the system's. No theme_changed event
// is fired from here.
PlatformResult<void> DesktopWindow::set_theme(std::optional<Theme> theme)
{
    auto r = enter("set_theme");
    if (!r)
        return r;
    m_own_theme = theme;
    m_appearance.apply_own_theme(theme);
    return r;
}

PlatformResult<void> DesktopWindow::set_background_color(Rgba color)
{
    auto r = enter("set_background_color");
    if (!r)
        return r;
    // The provider is made once and reloaded for later colours, so a new colour replaces the old
    // rule and providers do not pile up on the style context.
    if (!m_background) {
        m_background = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_style_context_add_provider(gtk_widget_get_style_context(m_window.get()),
                                       GTK_STYLE_PROVIDER(m_background.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    char css[128];
    std::snprintf(css, sizeof(css), "window { background-color: rgba(%u, %u, %u, %.4f); }", color.red,
                  color.green, color.blue, color.alpha / 255.0);
    if (!gtk_css_provider_load_from_data(m_background.get(), css, -1, nullptr))
        return std::unexpected(std::string("the window's background colour was not accepted"));
    return r;
}

// Cannot be prevented, since no close_requested is fired. GTK emits "destroy" during the call, so
// on_destroy has normally run when this returns, and a second call gets the error that the window
// is gone.
PlatformResult<void> DesktopWindow::destroy()
{
    auto r = enter("destroy");
    if (r)
        gtk_widget_destroy(m_window.get());
    return r;
}

// Skips enter(), so it also works on a destroyed window. An empty handler silences the events.
void DesktopWindow::set_event_handler(EventHandler handler)
{
    m_handler = std::move(handler);
}

void DesktopWindow::system_theme_changed(Theme theme)
{
    WindowEvent event{.kind = WindowEventKind::theme_changed};
    event.theme = theme;
    fire(event);
}

// A second call does nothing. Waiting full-screen callbacks are dropped without being called.
void DesktopWindow::discard()
{
    if (!m_alive)
        return;
    // Cleared first, and the signals cut before the widget is destroyed, so that neither the
    // destroyed event nor m_on_destroyed is triggered.
    m_alive = false;
    m_delete.disconnect();
    m_destroy.disconnect();
    m_configure.disconnect();
    m_allocated.disconnect();
    m_scale.disconnect();
    m_active.disconnect();
    m_window_state.disconnect();
    m_fullscreen_waits.clear();
    gtk_widget_destroy(m_window.get());
}

// The event is passed by reference because the handler answers through it: on_delete reads
// prevent_close afterwards.
void DesktopWindow::fire(WindowEvent& event)
{
    if (!m_alive || !m_handler)
        return;
    // The handler may destroy the window or replace itself while it runs.
    auto self = shared_from_this();
    auto handler = m_handler;
    handler(event);
}

gboolean DesktopWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    WindowEvent event{.kind = WindowEventKind::close_requested};
    self->fire(event);
    // TRUE stops the close; FALSE lets GTK go on to destroy the window, which leads to on_destroy.
    // Only the local event is read here, not self, which the handler may have let go of.
    return event.prevent_close ? TRUE : FALSE;
}

void DesktopWindow::on_destroy(GtkWidget*, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    // GTK can emit "destroy" more than once for a widget; the owner is told the first time only.
    if (!self->m_alive)
        return;
    // m_on_destroyed may release the last other reference, and members are still used after it.
    auto keep = self->shared_from_this();
    WindowEvent event{.kind = WindowEventKind::destroyed};
    // Fired while m_alive is still true, because fire() is silent afterwards.
    self->fire(event);
    self->m_alive = false;
    if (self->m_on_destroyed)
        self->m_on_destroyed(self->m_label);
    // Released once the window has left the registry: a waiter that hears its request dropped looks the
    // window up to tell "closed" from "overridden".
    self->m_fullscreen_waits.clear();
}

gboolean DesktopWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    int x = 0, y = 0;
    gtk_window_get_position(self->native(), &x, &y);
    PhysicalPosition now{x * self->scale(), y * self->scale()};
    // GTK also sends configure events for mere resizes, so an unchanged position is skipped. The
    // stored one starts empty, so the first event counts as a move even at 0, 0.
    if (self->m_last_position != now) {
        self->m_last_position = now;
        WindowEvent event{.kind = WindowEventKind::moved};
        event.position = now;
        self->fire(event);
    }
    // GTK's own handler must still run to take in the new size; TRUE would stop it.
    return FALSE;
}

void DesktopWindow::on_stage_allocated(GtkWidget*, GdkRectangle* allocation, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    PhysicalSize now{allocation->width * self->scale(), allocation->height * self->scale()};
    // Allocation is repeated whenever the layout runs, often with the same size. The new size is
    // stored before the event goes out, so an allocation caused by the handler is compared with
    // the current one.
    if (now == self->m_last_size)
        return;
    self->m_last_size = now;
    WindowEvent event{.kind = WindowEventKind::resized};
    event.size = now;
    self->fire(event);
}

void DesktopWindow::on_scale_factor(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    int now = self->scale();
    if (now == self->m_last_scale)
        return;
    self->m_last_scale = now;
    WindowEvent event{.kind = WindowEventKind::scale_factor_changed};
    event.scale_factor = now;
    self->fire(event);
}

void DesktopWindow::on_active(GObject*, GParamSpec*, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    WindowEvent event{.kind = gtk_window_is_active(self->native()) ? WindowEventKind::focus_gained
                                                                   : WindowEventKind::focus_lost};
    self->fire(event);
}

gboolean DesktopWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
{
    auto* self = static_cast<DesktopWindow*>(data);
    // Stored before the waiters run, so that is_fullscreen() called from one of them gives the new
    // state.
    self->m_state = event->new_window_state;
    // The mask tells whether full screen itself changed; minimizing, say, leaves the waiters in
    // the list.
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) && !self->m_fullscreen_waits.empty()) {
        bool now = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        std::vector<FullscreenWait> answered;
        // Moves the matching waiters out and keeps the rest: with two waiting for full screen, the
        // event that shows it answers both, in the order they asked.
        std::erase_if(self->m_fullscreen_waits, [&](FullscreenWait& w) {
            if (w.fullscreen != now)
                return false;
            answered.push_back(std::move(w));
            return true;
        });
        // A waiter may act on the window again, so it runs once the list is settled.
        for (auto& w : answered)
            if (w.shown)
                w.shown();
    }
    return FALSE;
}

} // namespace ombrix::platform::gtk
