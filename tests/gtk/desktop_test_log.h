#pragma once

// For the desktop tests that drive the core on real views: the process log in a folder of the test
// program's own, and the one web view among the toplevel windows.

#include "base/log.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace ombrix::desktop_test {

// Made and handed to the log on first use, once per test program.
inline std::filesystem::path log_folder()
{
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/ombrix-desktop-test-log-XXXXXX";
        std::filesystem::path made = ::mkdtemp(pattern);
        set_log_folder(made);
        return made;
    }();
    return folder;
}

// How many lines of the log hold `text`.
inline std::size_t log_count(std::string_view text)
{
    std::ifstream in(log_folder() / "ombrix.log");
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
}

inline void find_web_view(GtkWidget* widget, gpointer found)
{
    if (WEBKIT_IS_WEB_VIEW(widget))
        *static_cast<GtkWidget**>(found) = widget;
    else if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), find_web_view, found);
}

// The (last) web view of the toplevel windows, none when there is none.
inline WebKitWebView* the_web_view()
{
    GtkWidget* view = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        find_web_view(GTK_WIDGET(w->data), &view);
    g_list_free(windows);
    return view ? WEBKIT_WEB_VIEW(view) : nullptr;
}

} // namespace ombrix::desktop_test
