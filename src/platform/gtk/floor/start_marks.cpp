/*
 * Prints the marks of a start-up, each at most once per watched view. A Watch shared by the signal
 * handlers remembers which marks are done: one handler waits for the load to finish, the other
 * looks at the view after each paint of its frame clock until it shows more than one colour.
 */
#include "platform/gtk/floor/start_marks.h"

#include "platform/gtk/floor/one_colour.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ombrix::platform::gtk {

namespace {

struct Watch {
    WebKitWebView* view = nullptr;
    GdkFrameClock* clock = nullptr;
    gulong after_paint = 0;
    bool load_marked = false;
    bool frame_marked = false;
};

void on_after_paint(GdkFrameClock* clock, gpointer data)
{
    auto* watch = static_cast<Watch*>(data);
    // Taken before the check, which draws the whole view, so that the drawing does not count in
    // the mark.
    const gint64 tick = g_get_real_time();
    // OMBRIX_BENCH_FRAME_PNG: a look at what counted as the first painted frame.
    if (watch->frame_marked || shows_one_colour(GTK_WIDGET(watch->view), g_getenv("OMBRIX_BENCH_FRAME_PNG")))
        return;
    watch->frame_marked = true;
    std::printf("mark first-frame %lld\n", static_cast<long long>(tick));
    std::fflush(stdout);
    // Later frames are then spared the cost of the check.
    g_signal_handler_disconnect(clock, watch->after_paint);
}

void follow_frames(GtkWidget* widget, gpointer data)
{
    auto* watch = static_cast<Watch*>(data);
    // The first clock is kept if the view is realized again, so the handler is connected once.
    if (watch->clock)
        return;
    watch->clock = gtk_widget_get_frame_clock(widget);
    if (watch->clock)
        watch->after_paint = g_signal_connect(watch->clock, "after-paint", G_CALLBACK(on_after_paint), watch);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    auto* watch = static_cast<Watch*>(data);
    if (event != WEBKIT_LOAD_FINISHED || watch->load_marked)
        return;
    watch->load_marked = true;
    print_mark("load-finished");
}

} // namespace

void print_mark(std::string_view name)
{
    std::printf("mark %.*s %lld\n", static_cast<int>(name.size()), name.data(),
                static_cast<long long>(g_get_real_time()));
    std::fflush(stdout);
}

void watch_start_marks(WebKitWebView* view)
{
    // Lives as long as the process: the benchmark ends it.
    auto* watch = new Watch{.view = view};
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), watch);
    // A widget has a frame clock only once it is realized.
    if (gtk_widget_get_realized(GTK_WIDGET(view)))
        follow_frames(GTK_WIDGET(view), watch);
    else
        g_signal_connect(view, "realize", G_CALLBACK(follow_frames), watch);
}

} // namespace ombrix::platform::gtk
