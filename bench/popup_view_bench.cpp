// A popup of a service view beside a bare WebKitGTK related view opened the same way: the page processes and
// the proportional memory (PSS, from smaps_rollup) of the engine's processes once the popup's page has
// loaded, and how many processes opening it added. A popup must share its opener's web and network process,
// as a bare related view does.
// Run it with a display: xvfb-run -a -s "-screen 0 1280x1024x24" popup_view_bench [rounds]

#include "platform/gtk/engine_processes.h"
#include "platform/gtk/gtk_system.h"
#include "platform/gtk/page_rendering.h"
#include "platform/gtk/local_http_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ombrix::platform;
using namespace ombrix::platform::gtk;
using Clock = std::chrono::steady_clock;
using testing::LocalHttpServer;

// A click anywhere opens the popup: WebKit opens windows only for a user's gesture.
constexpr const char* OPENER = R"html(<!doctype html><html><head><title>opener</title><style>
html, body, button { margin: 0; width: 100%; height: 100%; }</style></head><body><button id="b"></button><script>
b.addEventListener('click', () => window.open('/popup', 'p', 'width=400,height=300'));
document.title = 'ready';
</script></body></html>)html";

// A click the X server counts as the user's, in the middle of `window`.
void click(GtkWidget* window)
{
    // The widget must be realized by now, because before that it has no GdkWindow to ask for a
    // display or an origin.
    GdkWindow* gdk = gtk_widget_get_window(window);
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    // The X server takes root coordinates, so the window's origin is added to the offset; screen
    // -1 means the one the pointer is on. The page's button fills the whole view, so the exact
    // spot doesn't matter: with the origin at (100, 50) the click lands at (300, 200).
    XTestFakeMotionEvent(display, -1, x + 200, y + 150, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    // Xlib buffers requests, and the flush sends the motion, press and release to the server
    // before the caller starts waiting for their effect.
    XFlush(display);
}

// Walks GTK's own list of toplevels and returns the first one with this title, or null if there is
// none. Windows without a title are passed over.
GtkWidget* toplevel_titled(const char* title)
{
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !found; l = l->next) {
        const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
        if (t && std::string_view(t) == title)
            found = GTK_WIDGET(l->data);
    }
    // Only the list is freed here; the windows in it belong to GTK.
    g_list_free(all);
    return found;
}
constexpr const char* POPUP = "<!doctype html><title>popup</title><p>A sign-in page.</p>";

// Keeps the default main context turning on this thread until `done` holds, so the signal handlers
// that set the awaited flags run inside this call. Returns false once the limit has passed with
// `done` still false.
bool run_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    auto give_up = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > give_up)
            return false;
        // The iteration must not block: with no event pending a blocking one could sleep past the
        // limit. The one-millisecond sleep keeps the idle loop from spinning.
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    }
    return true;
}

std::set<int> engine()
{
    auto web = engine_processes(EngineProcess::web);
    auto net = engine_processes(EngineProcess::network);
    web.insert(net.begin(), net.end());
    return web;
}

// KiB of proportional set size of the processes; unreadable ones count as 0.
long pss_kib(const std::set<int>& pids)
{
    long total = 0;
    for (int pid : pids) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        // A line such as "Pss:     5120 kB" adds 5120: atol skips the spaces and stops at the
        // unit. The colon in the prefix keeps out the finer entries such as "Pss_Anon:".
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("Pss:"))
                total += std::atol(line.c_str() + 4);
    }
    return total;
}

// One round's reading: `added` is how many more engine processes there were after the popup loaded
// than when it was asked for, `pss` the KiB held by the processes that appeared during the round,
// the opener's included.
struct Sample {
    std::size_t added = 0;
    long pss = 0;
};

// Needs at least one sample, since it reads the first and last of the sorted values.
void print(const char* name, const std::vector<Sample>& samples)
{
    std::vector<long> pss;
    std::size_t added = 0;
    for (const auto& s : samples) {
        pss.push_back(s.pss);
        added = std::max(added, s.added);
    }
    std::ranges::sort(pss);
    // Five samples give index 2, the middle one; four also give index 2, the upper of the two
    // middle ones.
    std::printf("%-22s processes added by the popup (max) %zu; engine PSS median %ld KiB (min %ld, max %ld)\n", name,
                added, pss[pss.size() / 2], pss.front(), pss.back());
}

} // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and is raised to 1, so each side has at least one
    // sample to print.
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // Pages painted as the program paints them on this machine, ours and the baselines' alike.
    ombrix::platform::gtk::choose_page_rendering();
    // Unlike gtk_init, the check returns false without a display, which leaves room for a message
    // of our own.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("popup_view_bench needs a display (xvfb-run)\n", stderr);
        return 1;
    }
    LocalHttpServer server;
    if (!server.error().empty()) {
        std::fprintf(stderr, "%s\n", server.error().c_str());
        return 1;
    }
    server.pages["/opener"] = OPENER;
    server.pages["/popup"] = POPUP;
    char* made = g_dir_make_tmp("popup-view-bench-XXXXXX", nullptr);
    std::filesystem::path root = made;
    g_free(made);

    GtkSystem system(DesktopSetup{.args = {"popup_view_bench"}});
    auto window = system.create_window({.label = "main", .title = "bench", .inner_size = {800, 600}});
    if (!window)
        return 1;
    std::vector<Sample> ours, bare;
    for (int round = 0; round < rounds; ++round) {
        // Ours: a service view whose window.open becomes a popup window with a related view.
        {
            // Taken before the opener exists, so that the later difference holds the opener's
            // processes as well as the popup's.
            auto before = engine();
            std::shared_ptr<WebView> popup;
            bool loaded = false;
            std::size_t opener_processes = 0;
            std::string label = "popup-bench-" + std::to_string(round);
            // Each round gets a data folder of its own under the temporary root, so nothing stored
            // by one round is there for the next.
            WebViewOptions options{.label = "svc-bench", .url = server.url("/opener"),
                                   .data_folder = root / std::to_string(round)};
            options.bounds = {0, 0, 800, 600};
            bool ready = false;
            // The title is "opener" first and becomes "ready" only after the script has attached
            // its click listener, so a click sent from then on finds it. The flag stays set
            // whatever title follows.
            options.on_title = [&](std::string_view title) { ready |= title == "ready"; };
            options.on_new_window = [&](const NewWindowRequest&) -> std::shared_ptr<WebView> {
                // Counted before the popup's window and view are made, as the base for what the
                // popup adds.
                opener_processes = engine().size();
                auto popup_window = system.create_window({.label = label, .title = "popup", .inner_size = {400, 300}});
                if (!popup_window)
                    return nullptr;
                WebViewOptions p{.label = label, .url = "about:blank", .opener = "svc-bench"};
                p.auto_resize = true;
                // Set before the view is created, so the end of its load cannot be missed.
                p.on_page_load = [&](const PageLoadEvent& e) { loaded |= e.stage == PageLoadStage::finished; };
                auto made = system.create_webview(**popup_window, std::move(p));
                popup = made ? *made : nullptr;
                return popup;
            };
            auto view = system.create_webview(**window, std::move(options));
            if (!view || !run_until([&] { return ready; })) {
                std::fputs("the opener did not load\n", stderr);
                return 1;
            }
            click(toplevel_titled("bench"));
            if (!run_until([&] { return loaded; })) {
                std::fputs("the popup did not load\n", stderr);
                return 1;
            }
            auto now = engine();
            std::set<int> mine;
            // Both sets iterate in ascending order, as set_difference requires.
            std::ranges::set_difference(now, before, std::inserter(mine, mine.end()));
            // If 1 process ran before the round, 3 when the popup was asked for and 3 after it
            // loaded, `added` is 0 and `mine` holds 2. The memory is read while the views are
            // still open.
            ours.push_back({now.size() - opener_processes, pss_kib(mine)});
            // The popup goes first, then its opener; the wait after them lets the round's
            // processes end. PSS splits shared pages among their users, so leftovers would lower
            // the next reading.
            if (auto w = system.window(label))
                (void)w->destroy();
            (void)(*view)->close();
            (void)run_until([&] { auto left = engine(); return std::ranges::none_of(mine, [&](int p) { return left.contains(p); }); },
                            std::chrono::seconds(10));
        }
        // Bare: a WebKitGTK view and a related view made in its "create" handler.
        {
            auto before = engine();
            // A GObject handler gets a single data pointer, so what both handlers write is
            // gathered here. It lives on the stack of this block and so must outlast both windows,
            // which are destroyed before the block ends.
            struct Bare {
                GtkWidget* popup_window = nullptr;
                bool loaded = false;
                std::size_t opener_processes = 0;
            } state;
            GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_default_size(GTK_WINDOW(top), 800, 600);
            GtkWidget* opener = webkit_web_view_new();
            gtk_container_add(GTK_CONTAINER(top), opener);
            gtk_widget_show_all(top);
            g_signal_connect(opener, "create", G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
                auto* s = static_cast<Bare*>(data);
                s->opener_processes = engine().size();
                // The related view runs in the opener's web process, which makes this the baseline
                // for sharing.
                GtkWidget* related = webkit_web_view_new_with_related_view(view);
                g_signal_connect(related, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                    if (e == WEBKIT_LOAD_FINISHED)
                        static_cast<Bare*>(d)->loaded = true;
                }), s);
                s->popup_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
                gtk_container_add(GTK_CONTAINER(s->popup_window), related);
                gtk_widget_show_all(s->popup_window);
                // WebKit loads the requested address into the view returned here; a null would
                // refuse the popup.
                return related;
            }), &state);
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(opener), server.url("/opener").c_str());
            if (!run_until([&] {
                    // The title is null until the page has set one.
                    const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(opener));
                    return t && std::string_view(t) == "ready";
                })) {
                std::fputs("the bare opener did not load\n", stderr);
                return 1;
            }
            click(top);
            if (!run_until([&] { return state.loaded; })) {
                std::fputs("the bare popup did not load\n", stderr);
                return 1;
            }
            auto now = engine();
            std::set<int> mine;
            std::ranges::set_difference(now, before, std::inserter(mine, mine.end()));
            bare.push_back({now.size() - state.opener_processes, pss_kib(mine)});
            // Not null here: `loaded` is set only by the view made in the create handler, which
            // has also set this window.
            gtk_widget_destroy(state.popup_window);
            gtk_widget_destroy(top);
            (void)run_until([&] { auto left = engine(); return std::ranges::none_of(mine, [&](int p) { return left.contains(p); }); },
                            std::chrono::seconds(10));
        }
    }
    std::printf("%d rounds each\n", rounds);
    print("service popup", ours);
    print("bare related view", bare);
    system.close_all();
    // With an error code the removal reports failure without throwing, so a leftover folder does
    // not spoil a finished run.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
